#include "app/startup.h"

#include "app/screenmode.h"
#include "gfx/display.h"
#include "gfx/window.h"
#include "sound/sound.h"
#include "text/font.h"
#include "text/text.h"
#include "tiles/image.h"
#include "tiles/render.h"
#include "util/settings.h"
#include "util/shutdown.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

const char *fontfileproblem(const char *path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return "missing";
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Glyph records one after another: width, height, then a pixel byte each. A file cut short
    // leaves the glyphs after the cut blank, and a file of empty glyphs draws no letters at all.
    size_t p = 0;
    bool letters = true;
    for (int i = 0; i < glyphcount; i++) {
        if (p + 2 > bytes.size() || p + 2 + size_t(bytes[p]) * bytes[p + 1] > bytes.size())
            return "damaged";
        if (i > ' ' && i < 127 && (bytes[p] == 0 || bytes[p + 1] == 0))
            letters = false;
        p += 2 + size_t(bytes[p]) * bytes[p + 1];
    }
    return letters ? nullptr : "damaged";
}

void checkdatafile(const DataFile &file, const char *problem, bool needed)
{
    if (!problem)
        return;
    // A file not found names every place looked at; one found but unusable names itself.
    std::string where = file.path.empty() ? missingdatafile(file) : file.path;
    std::string place = file.path.empty() ? where.substr(where.find("looked for ")) : "read from " + where;
    if (!needed) {
        std::fprintf(stderr, "%s is %s (%s); the game goes on without it.\n", file.name.c_str(), problem,
                     place.c_str());
        return;
    }
    char message[2048];
    std::snprintf(message, sizeof message,
                  "Tessary cannot start: its glyph file %s is %s (%s). All of the game's text is "
                  "drawn from it; reinstall the game to get it back.",
                  file.name.c_str(), problem, place.c_str());
    std::fprintf(stderr, "%s\n", message);
    logerror(message);
    endprocess(1);
}

namespace {
DataFile skyfile; // where start-up found skysphere.bmp
} // namespace

void openscreen(const Options &options)
{
    // The per-user folder becomes the current one first: every file the game writes lands there.
    std::vector<std::string> folders = enteruserdatafolder();
    DataFile font = finddatafile("font.dat", folders);
    skyfile = finddatafile("skysphere.bmp", folders);
    checkdatafile(font, font.path.empty() ? "missing" : fontfileproblem(font.path.c_str()), true);
    loadsettings(settingspath());
    colourblind = getsettingint("colourblind", 0) == 1;
    setvolume(getsettingint("volume", soundvolume()));
    setmuted(getsettingint("mute", 0) == 1);
    int32_t width, height;
    choosescreen(options, &width, &height);

    initgraphics(appinstance, width, height, "Tessary", 3, true);
    loadfont(font.path.c_str(), "unitscale");
    usescreenfont();
}

void loadsky()
{
    static bool tried = false;
    if (tried)
        return;
    tried = true;
    skysphere = loadbmp(skyfile.path.c_str());
    // Without the picture the gems reflect plain surroundings.
    checkdatafile(skyfile, skysphere.pixels ? nullptr : skyfile.path.empty() ? "missing" : "unusable", false);
}

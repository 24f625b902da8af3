#include "app/mainloop.h"

#include "app/datafiles.h"
#include "app/gameover.h"
#include "app/help.h"
#include "app/options.h"
#include "app/pause.h"
#include "app/presses.h"
#include "app/screenmode.h"
#include "app/watch.h"

#include "game/draw.h"
#include "game/game.h"
#include "game/replay.h"
#include "gfx/display.h"
#include "gfx/error.h"
#include "gfx/input.h"
#include "gfx/pad.h"
#include "gfx/present.h"
#include "platform/platform.h"
#include "scores/replays.h"
#include "scores/screen.h"
#include "sound/sound.h"
#include "text/font.h"
#include "text/text.h"
#include "tiles/image.h"
#include "tiles/render.h"
#include "tiles/tileset.h"
#include "util/settings.h"
#include "util/timer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int winmain(void *instance, void *, const std::vector<std::string> &arguments, int)
{
    appinstance = instance;
    gamemain(arguments);
    return 0;
}

void drawscoredisplay(const GameState &state)
{
    char text[32];
    setfont(":scale=250%");
    std::snprintf(text, sizeof text, "%u", state.score);
    drawtext(screenwidth - textwidth(text), 0, 0, text, 0xFFFFFF);

    setfont(":scale=200%");
    if (state.smashscore != 0) {
        std::snprintf(text, sizeof text, "+%u", state.smashscore);
        drawtext((int32_t)(0.5 * screenwidth), 2 * fontheight, 0, text, 0x00FF00);
    }
    std::snprintf(text, sizeof text, "%u", state.bestsmash);
    drawtext(screenwidth - textwidth(text), 2 * fontheight, 0, text, 0xFFA000);
    if (state.multiplier > 1) {
        std::snprintf(text, sizeof text, "x%u", state.multiplier);
        drawtext((int32_t)(0.75 * screenwidth), 0, 0, text, 0xFF0000);
    }
}

void stampresult(HighScoreEntry *result)
{
    // Results are dated to the minute; later log stamps lose their seconds too.
    std::snprintf(timepattern, sizeof timepattern, "%s", "HH:mm");
    timestamp(stampbuffer);
    // A longer date (a long month name) is cut to the field's 19 characters.
    std::memset(result->date, 0, sizeof result->date);
    std::memcpy(result->date, stampbuffer, std::min(std::strlen(stampbuffer), sizeof result->date - 1));
}

bool playgame(HighScoreEntry *result)
{
    // The tile set draws from the run's generator; the game takes its own generator's seed from it
    // afterwards, and from then on nothing else can change the game's pieces.
    const int32_t columns = 12, rows = 25, cell = screenheight / rows;
    uint32_t tileseed = randomseednow();
    maketileset(cell, cell);
    GameState state = newgame(columns, rows, cell, randomseednow());
    ReplayRecorder recorder(state, tileseed, screenwidth, screenheight);
    int32_t recordedcell = state.cellh;
    GameEvents events;

    // The board goes into the background once; every frame starts as a copy of it. The background
    // still holds the title screen's table or the last game's smash panels, so it is cleared first.
    swapbanks();
    clearbank(0);
    drawboard(state);
    swapbanks();
    cclb();

    // The game's clock is the monotonic clock less the time spent paused or switching the screen.
    bool quit = false;
    double stopped = 0.0;
    double now = gettime();
    KeyPresses presses;
    watchpresses(presses);
    focuslost = false;
    padgamebegin();
    uint32_t removals = padremovals;
    while (!quit) {
        double previous = now;
        now = gettime() - stopped;
        double dt = now - previous;
        if (keydown(VK_SHIFT) && state.piecey < 0)
            dt = 0.1 * (now - previous); // slow motion while the board resolves
        soundspeed(now > previous ? dt / (now - previous) : 1.0); // sounds keep the game clock's pace
        mutekey(keydown(VK_M));
        // A new screen size (F11, also from the pause screen) lays the game out anew: the replay
        // keeps the cell size each step was played at.
        if (state.cellh != recordedcell)
            recordcell(recorder, recordedcell = state.cellh);
        uint8_t keys = 0;
        if (playstep(state, dt, events, &keys))
            quit = true;
        recordstep(recorder, dt, now - previous, keys);
        drawscoredisplay(state);
        cclb();
        double pumped = gettime();
        if (dealwithmessages() != 0) {
            freegame(state); // abandoned: no result is recorded
            return false;
        }
        // The pad reaches the step as the keys it stands for; a pad pulled out pauses the game.
        padgamekeys(now);
        bool padgone = padremovals != removals;
        removals = padremovals;
        if (keydown(VK_Q))
            quit = true;
        bool pause = pressed(presses, VK_P), pausekey = pressed(presses, VK_PAUSE);
        bool help = pressed(presses, VK_F1), screen = pressed(presses, VK_F11);
        bool escape = pressed(presses, VK_ESCAPE); // asks first: one key never throws a game away
        if (quit)
            break;
        // A pump that went through a minimised spell held the game all that time.
        double since = focuslost ? pumped : gettime();
        if (screen)
            switchscreeningame(state);
        if (pause || pausekey || help || escape || focuslost || padgone) {
            pausesound(true); // sounds hold where they are, like the game
            PauseEnd end = pausegame(state, help, escape);
            pausesound(false);
            if (end == PauseEnd::quit) {
                freegame(state);
                return false;
            }
            quit = end == PauseEnd::endgame;
            watchpresses(presses);
            padgamebegin();
        }
        stopped += gettime() - since;
    }

    // The run's generator goes on from where the game's left off, so the next game's tile set and
    // pieces come out as they always have.
    seedrandom(state.random);
    soundspeed(1.0);
    playsound("gameover");

    result->score = state.score;
    result->smash = state.bestsmash;
    result->time = (float)state.time;
    stampresult(result);
    // Ended with Q or by topping out, the result is a result: the banner shows it either way, and
    // waits for Q to be let go so the high-score screen never reads it.
    bool going = gameover(state, *result);
    freegame(state);
    keepreplay(recorder, *result);
    return going;
}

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
    std::exit(1);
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

    screenhelp = showhelp;
    screenswitch = switchscreen;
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

void gamemain(const std::vector<std::string> &arguments)
{
    Options options = parseoptions(arguments);
    int status = answeroptions(options);
    if (status >= 0)
        std::exit(status);
    if (!options.replay.empty())
        std::exit(replaymain(options.replay, options));
    openscreen(options);
    seedrandom(tickcount());
    startsound();
    playrowreplay = watchtablereplay;
    scorescreen(nullptr);
    loadsky();

    HighScoreEntry result{};
    for (;;) {
        if (!playgame(&result))
            return;
        scorescreen(&result);
    }
}

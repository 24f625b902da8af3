// The high-score file: any bytes give a table of 50 entries whose texts end within their fields
// and carry no control bytes, and the high-score screen draws every row of it (names and dates of
// any length, extreme numbers), the date column hovered and not.
#include "gfx/display.h"
#include "gfx/input.h"
#include "platform/platform.h"
#include "scores/hiscores.h"
#include "scores/screen.h"
#include "text/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr int32_t W = 320, H = 400;
ScoreScreen screen{};

bool setup()
{
    // The screen reads and writes hiscores.dat in the working folder: a folder of our own.
    char folder[] = "/tmp/tessary_fuzzXXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0)
        return false;
    setenv("TESSARY_SCORE_SERVER", "127.0.0.1:1", 1);
    platformuseheadless(W, H, headlessboth);
    initgraphics(nullptr, 0, 0, "Tessary", 3, true);
    loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale");
    char spec[64];
    std::snprintf(spec, sizeof spec, "unitscale:scale=%g", H / 700.0);
    derivefont(spec, "normal");
    openscorescreen(&screen, nullptr);
    return true;
}

void check(const HighScoreEntry *table)
{
    for (int i = 0; i < scoreslots; i++) {
        const HighScoreEntry &e = table[i];
        if (!std::memchr(e.name, 0, sizeof e.name) || !std::memchr(e.date, 0, sizeof e.date))
            __builtin_trap();
        for (const char *p = e.name; *p; p++)
            if ((unsigned char)*p < 32)
                __builtin_trap();
        for (const char *p = e.date; *p; p++)
            if ((unsigned char)*p < 32)
                __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = setup();
    if (!ready)
        return 0;
    FILE *f = std::fopen(scorefilename, "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    freescores(screen.table);
    screen.table = loadscores(scorefilename);
    check(screen.table);
    // Rows are drawn a screenful at a time; the date column shows the time of day under the mouse.
    for (int32_t scroll = 0; scroll < scoreslots; scroll += 5) {
        screen.scroll = scroll;
        headlessmouse(scroll % 2 ? W / 3 + 2 : 0, 100 + scroll % 20, 0);
        dealwithmessages();
        scoreframe(&screen);
    }
    return 0;
}

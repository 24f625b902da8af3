// The high-score file: any bytes give a table of 50 entries whose texts end within their fields
// and carry no control bytes, and the high-score screen draws every row of it (names and dates of
// any length, extreme numbers), the date column hovered and not.
#include "app/title.h"
#include "gfx/display.h"
#include "gfx/input.h"
#include "platform/headless.h"
#include "scores/hiscores.h"
#include "text/text.h"
#include "tiles/tileset.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int32_t W = 320, H = 480;
ScoreScreen screen{};

char filename[64];

bool setup()
{
    // The table file lives in memory, named through /proc.
    int fd = memfd_create("hiscores", 0);
    if (fd < 0)
        return false;
    std::snprintf(filename, sizeof filename, "/proc/self/fd/%d", fd);
    setenv("TESSARY_SCORE_SERVER", "127.0.0.1:1", 1);
    platformuseheadless(W, H, headlessboth);
    initgraphics(nullptr, 0, 0, "Tessary", 3, true);
    loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale");
    char spec[64];
    std::snprintf(spec, sizeof spec, "unitscale:scale=%g", H / 700.0);
    derivefont(spec, "normal");
    // What openscorescreen sets up, with the table read from our file instead of the working folder.
    screen.cell = screenheight / 25;
    maketileset(screen.cell, screen.cell);
    screen.table = loadscores(filename);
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
    int fd = std::atoi(filename + std::strlen("/proc/self/fd/"));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != (ssize_t)size)
        return 0;
    freescores(screen.table);
    screen.table = loadscores(filename);
    check(screen.table);
    // A screenful shows 21 rows: three frames draw every row. The mouse over the date column shows
    // the time of day of one row in each frame, the date of the others.
    for (int32_t frame = 0; frame < 3; frame++) {
        screen.scroll = 17 * frame;
        headlessmouse(W / 3 + 2, 100 + 7 * frame * (int32_t)fontheight + 1, 0);
        dealwithmessages();
        scoreframe(&screen);
    }
    return 0;
}

#include "app/mainloop.h"

#include "app/datafiles.h"
#include "app/watch.h"
#include "game/draw.h"
#include "game/game.h"
#include "game/replay.h"
#include "gfx/display.h"
#include "gfx/error.h"
#include "gfx/input.h"
#include "gfx/present.h"
#include "platform/platform.h"
#include "scores/replays.h"
#include "scores/screen.h"
#include "text/text.h"
#include "tiles/image.h"
#include "tiles/tileset.h"
#include "util/timer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

const char *skipprogramname(const char *line)
{
    if (*line == '"') {
        line++;
        while (*line && *line != '"')
            line++;
        if (*line == '"')
            line++;
    } else {
        while (*line && *line != ' ' && *line != '\t')
            line++;
    }
    while (*line == ' ' || *line == '\t')
        line++;
    return line;
}

int winmain(void *instance, void *, const char *commandline, int)
{
    appinstance = instance;
    gamemain(commandline);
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
    GameState state = newgame(12, 25);
    uint32_t tileseed = randomseednow(); // the tile set draws random numbers too
    maketileset(state.cellw, state.cellh);
    ReplayRecorder recorder(state, tileseed);

    // The board goes into the background once; every frame starts as a copy of it.
    swapbanks();
    drawboard(state);
    swapbanks();
    cclb();

    bool quit = false;
    double now = gettime();
    while (!quit) {
        double previous = now;
        now = gettime();
        double dt = now - previous;
        if (keydown(VK_SHIFT) && state.piecey < 0)
            dt = 0.1 * (now - previous); // slow motion while the board resolves
        if (gamestep(state, dt))
            quit = true;
        recordstep(recorder, dt, now - previous);
        drawscoredisplay(state);
        cclb();
        if (dealwithmessages() != 0 || keydown(VK_ESCAPE)) {
            freegame(state); // abandoned: no result is recorded
            return false;
        }
        if (keydown(VK_Q))
            quit = true;
    }

    // Q must not reach the high-score screen as a key press. The short sleep keeps the wait from
    // spinning a core while the key is held.
    while (dealwithmessages() == 0 && keydown(VK_Q))
        platformsleep(5);

    result->score = state.score;
    result->smash = state.bestsmash;
    result->time = (float)state.time;
    stampresult(result);
    freegame(state);
    keepreplay(recorder, *result);
    return true;
}

namespace {
std::string skypath; // where start-up found skysphere.bmp
} // namespace

void openscreen()
{
    // The per-user folder becomes the current one first: every file the game writes lands there.
    std::vector<std::string> folders = enteruserdatafolder();
    DataFile font = finddatafile("font.dat", folders), sky = finddatafile("skysphere.bmp", folders);
    for (const DataFile &file : {font, sky})
        if (file.path.empty())
            std::fprintf(stderr, "tessary: %s\n", missingdatafile(file).c_str());
    skypath = sky.path;
    initgraphics(appinstance, 0, 0, "Tessary", 3, true);
    loadfont(font.path.c_str(), "unitscale");
    char spec[64];
    std::snprintf(spec, sizeof spec, "unitscale:scale=%lg", screenheight / 700.0);
    derivefont(spec, "normal");
    setfont("normal");
}

void loadsky()
{
    if (skysphere.pixels == nullptr)
        skysphere = loadbmp(skypath.c_str());
}

void gamemain(const char *)
{
    openscreen();
    seedrandom(tickcount());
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

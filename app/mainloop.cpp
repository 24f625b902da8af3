#include "app/mainloop.h"

#include "app/datafiles.h"
#include "game/draw.h"
#include "game/game.h"
#include "gfx/display.h"
#include "gfx/error.h"
#include "gfx/input.h"
#include "gfx/present.h"
#include "platform/platform.h"
#include "scores/screen.h"
#include "sound/sound.h"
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
    maketileset(state.cellw, state.cellh);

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
        soundspeed(now > previous ? dt / (now - previous) : 1.0); // sounds keep the game clock's pace
        mutekey(keydown(VK_M));
        if (gamestep(state, dt))
            quit = true;
        drawscoredisplay(state);
        cclb();
        if (dealwithmessages() != 0 || keydown(VK_ESCAPE)) {
            freegame(state); // abandoned: no result is recorded
            return false;
        }
        if (keydown(VK_Q))
            quit = true;
    }

    soundspeed(1.0);
    playsound("gameover");

    // Q must not reach the high-score screen as a key press. The short sleep keeps the wait from
    // spinning a core while the key is held.
    while (dealwithmessages() == 0 && keydown(VK_Q))
        platformsleep(5);

    result->score = state.score;
    result->smash = state.bestsmash;
    result->time = (float)state.time;
    stampresult(result);
    freegame(state);
    return true;
}

void gamemain(const char *)
{
    // The per-user folder becomes the current one first: every file the game writes lands there.
    std::vector<std::string> folders = enteruserdatafolder();
    DataFile font = finddatafile("font.dat", folders), sky = finddatafile("skysphere.bmp", folders);
    for (const DataFile &file : {font, sky})
        if (file.path.empty())
            std::fprintf(stderr, "tessary: %s\n", missingdatafile(file).c_str());
    initgraphics(appinstance, 0, 0, "Tessary", 3, true);
    loadfont(font.path.c_str(), "unitscale");
    char spec[64];
    std::snprintf(spec, sizeof spec, "unitscale:scale=%lg", screenheight / 700.0);
    derivefont(spec, "normal");
    setfont("normal");
    seedrandom(tickcount());
    startsound();
    scorescreen(nullptr);
    skysphere = loadbmp(sky.path.c_str());

    HighScoreEntry result{};
    for (;;) {
        if (!playgame(&result))
            return;
        scorescreen(&result);
    }
}

#include "app/mainloop.h"

#include "app/gameover.h"
#include "app/help.h"
#include "app/options.h"
#include "app/pause.h"
#include "app/presses.h"
#include "app/screenmode.h"

#include "game/draw.h"
#include "game/game.h"
#include "gfx/display.h"
#include "gfx/error.h"
#include "gfx/input.h"
#include "gfx/present.h"
#include "platform/platform.h"
#include "scores/screen.h"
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

    // The game's clock is the monotonic clock less the time spent paused or switching the screen.
    bool quit = false, toppedout = false;
    double stopped = 0.0;
    double now = gettime();
    KeyPresses presses;
    watchpresses(presses);
    focuslost = false;
    while (!quit) {
        double previous = now;
        now = gettime() - stopped;
        double dt = now - previous;
        if (keydown(VK_SHIFT) && state.piecey < 0)
            dt = 0.1 * (now - previous); // slow motion while the board resolves
        if (gamestep(state, dt))
            quit = toppedout = true;
        drawscoredisplay(state);
        cclb();
        double pumped = gettime();
        if (dealwithmessages() != 0 || keydown(VK_ESCAPE)) {
            freegame(state); // abandoned: no result is recorded
            return false;
        }
        if (keydown(VK_Q))
            quit = true, toppedout = false;
        bool pause = pressed(presses, VK_P), pausekey = pressed(presses, VK_PAUSE);
        bool help = pressed(presses, VK_F1), screen = pressed(presses, VK_F11);
        if (quit)
            break;
        // A pump that went through a minimised spell held the game all that time.
        double since = focuslost ? pumped : gettime();
        if (screen)
            switchscreeningame(state);
        if (pause || pausekey || help || focuslost) {
            PauseEnd end = pausegame(state, help);
            if (end == PauseEnd::quit) {
                freegame(state);
                return false;
            }
            quit = end == PauseEnd::endgame;
            watchpresses(presses);
        }
        stopped += gettime() - since;
    }

    // Q must not reach the high-score screen as a key press. The short sleep keeps the wait from
    // spinning a core while the key is held.
    while (dealwithmessages() == 0 && keydown(VK_Q))
        platformsleep(5);

    result->score = state.score;
    result->smash = state.bestsmash;
    result->time = (float)state.time;
    stampresult(result);
    bool going = !toppedout || gameover(state, *result);
    freegame(state);
    return going;
}

void gamemain(const char *commandline)
{
    Options options = parseoptions(commandline);
    int status = answeroptions(options);
    if (status >= 0)
        std::exit(status);
    loadsettings(settingspath());
    colourblind = getsettingint("colourblind", 0) == 1;
    int32_t width, height;
    choosescreen(options, &width, &height);

    screenhelp = showhelp;
    screenswitch = switchscreen;
    initgraphics(appinstance, width, height, "Tessary", 3, true);
    loadfont("font.dat", "unitscale");
    usescreenfont();
    seedrandom(tickcount());
    scorescreen(nullptr);
    skysphere = loadbmp("skysphere.bmp");

    HighScoreEntry result{};
    for (;;) {
        if (!playgame(&result))
            return;
        scorescreen(&result);
    }
}

#include "app/play.h"

#include "app/gameover.h"
#include "app/hud.h"
#include "app/pause.h"
#include "app/presses.h"
#include "app/screenmode.h"
#include "game/draw.h"
#include "game/game.h"
#include "game/replay.h"
#include "gfx/display.h"
#include "gfx/error.h"
#include "gfx/input.h"
#include "gfx/pad.h"
#include "gfx/present.h"
#include "scores/replays.h"
#include "sound/sound.h"
#include "tiles/tileset.h"
#include "util/timer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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
    const int32_t cell = screenheight / wellrows;
    uint32_t tileseed = randomseednow();
    maketileset(cell, cell);
    GameState state = newgame(wellcolumns, wellrows, cell, randomseednow());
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

// A scripted player for whole games without a display, used to make real smash.log files: it
// steers each piece with the arrow keys to a column (mostly the lowest one), cycles its colours and
// drops it with Enter, on a clock that moves one frame per step. smash.log lands in the current
// directory, written by the game itself.
#pragma once
#include "game/game.h"
#include "gfx/display.h"
#include "gfx/input.h"
#include "util/timer.h"

#include <cstring>
#include <random>

namespace gamescript {

inline double clocknow = 1000.0;
inline double readclock()
{
    clocknow += 1e-6;
    return clocknow;
}

inline int32_t stackheight(const GameState &s, int32_t c)
{
    int32_t r = 1;
    while (r < s.rows && s.colour[c][r] != 0)
        r++;
    return r;
}

// Plays one game until it is over or maxpieces pieces have landed; returns the pieces landed.
inline int playgame(uint32_t gameseed, uint32_t playerseed, int maxpieces = 100000)
{
    if (screenheight <= 0)
        screenheight = 1000; // cells 40 pixels high: the piece's fall is timed in pixels
    gettime = readclock;
    std::memset(keys, 0, sizeof keys);
    for (int k = 0; k < 256; k++)
        keyrepeat(k);
    seedrandom(gameseed);
    std::mt19937 player(playerseed);
    GameState s = newgame(12, 25);

    int pieces = 0, target = 0, turns = 0, budget = 0;
    bool inplay = false, over = false;
    while (!over && pieces < maxpieces) {
        bool now = s.piecey >= 0 && (s.piece[0] | s.piece[1] | s.piece[2]) != 0;
        if (now && !inplay) {
            // A new piece: pick its column and how often to cycle it.
            target = 1 + (int)(player() % (uint32_t)(s.columns - 2));
            if (player() % 10 < 7)
                for (int32_t c = 1; c < s.columns - 1; c++)
                    if (stackheight(s, c) < stackheight(s, target))
                        target = c;
            turns = (int)(player() % 3);
            budget = 60;
        }
        if (inplay && !now)
            pieces++;
        inplay = now;

        // Keys fire on the step they go down, so each press is followed by a step with the keys up;
        // Enter, once pressed, is held until the piece lands.
        bool dropping = keydown(VK_RETURN);
        bool anydown = keydown(VK_LEFT) || keydown(VK_RIGHT) || keydown(VK_UP);
        std::memset(keys, 0, sizeof keys);
        if (now && dropping) {
            keys[VK_RETURN] = 0x80;
        } else if (now && !anydown) {
            if (budget <= 0)
                keys[VK_RETURN] = 0x80;
            else if (turns > 0)
                keys[VK_UP] = 0x80, turns--;
            else if (s.piecex < target)
                keys[VK_RIGHT] = 0x80;
            else if (s.piecex > target)
                keys[VK_LEFT] = 0x80;
            else
                keys[VK_RETURN] = 0x80;
            budget--;
        }
        clocknow += 1.0 / 60.0;
        over = gamestep(s, 1.0 / 60.0);
    }
    if (over)
        pieces++;
    freegame(s);
    std::memset(keys, 0, sizeof keys);
    return pieces;
}

} // namespace gamescript

// A steady player for the replay benchmarks: records a long game without a display.
#pragma once
#include "game/replay.h"
#include "gfx/display.h"
#include "gfx/input.h"
#include "util/timer.h"

#include <cstring>
#include <filesystem>
#include <random>

namespace replaybot {

inline double clocknow = 100.0;
inline double readclock() { return clocknow += 1e-7; }

// A steady player at 60 frames a second on a clock counting nanoseconds: each new piece is steered
// to the lowest column, turned until its bottom gem matches the gem it will land on, and left to
// fall. Records until the game ends or the given number of steps has run.
inline Replay recordbot(uint32_t seed, int maxsteps, GameState *result = nullptr)
{
    screenheight = 1080;
    clocknow = 100000.0; // a machine up for a day
    gettime = readclock;
    std::memset(keys, 0, sizeof keys);
    seedrandom(seed);
    std::mt19937 random(seed);
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    GameState s = newgame(12, 25);
    Replay out;
    {
        ReplayRecorder recorder(s, seed);
        int64_t ticks = 0;
        int32_t target = -1;
        for (int step = 0; step < maxsteps; step++) {
            double before = clocknow;
            ticks += 16666667 + (int64_t)(random() % 200000);
            clocknow = 100000.0 + (double)ticks * 1e-9;
            double frame = clocknow - before;
            if (s.piecey < 0) {
                target = -1;
            } else if (target < 0) {
                int32_t lowest = 1 << 30;
                for (int32_t c = 1; c < s.columns - 1; c++) {
                    int32_t h = 1;
                    while (h < s.rows && s.colour[c][h] != 0)
                        h++;
                    if (h < lowest || (h == lowest && random() % 3 == 0))
                        lowest = h, target = c;
                }
            }
            keys[VK_LEFT] = target >= 0 && target < s.piecex && step % 2 == 0 ? 0x80 : 0;
            keys[VK_RIGHT] = target >= 0 && target > s.piecex && step % 2 == 0 ? 0x80 : 0;
            // Turn the piece until its bottom gem matches the gem it will land on.
            uint8_t below = 0;
            if (target >= 0) {
                int32_t h = 1;
                while (h < s.rows && s.colour[target][h] != 0)
                    h++;
                below = s.colour[target][h - 1];
            }
            keys[VK_UP] = target >= 0 && s.piece[0] != below && step % 3 == 0 && !keydown(VK_UP) ? 0x80 : 0;
            keys[VK_RETURN] = 0;
            bool over = gamestep(s, frame);
            recordstep(recorder, frame, frame);
            if (over)
                break;
        }
        out = recorder.replay;
    }
    if (result)
        *result = s;
    else
        freegame(s);
    std::filesystem::current_path(previous);
    return out;
}

} // namespace replaybot

// Replays: playing a long game again without a display, packing and unpacking its file, and
// what recording adds to every frame of a game.
#include "game/replay.h"
#include "gfx/display.h"
#include "gfx/input.h"
#include "util/timer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

namespace {

double clocknow = 100.0;
double readclock() { return clocknow += 1e-7; }

// A steady player at 60 frames a second on a clock counting nanoseconds: each new piece is steered
// to the lowest column and left to fall, with a little fast dropping. Records until the game ends or
// the given number of steps has run.
Replay recordbot(uint32_t seed, int maxsteps, GameState *result = nullptr)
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

// A long game: the steady player survives about seven minutes (25150 frames) of the ten it is given.
// A step costs about the same throughout a game, so a ten-minute game (36000 frames) takes this
// game's time x 36000 / steps.
const Replay &longgame()
{
    static Replay r = recordbot(11, 36000);
    return r;
}

void BM_ReplayLongGameWithoutDrawing(benchmark::State &state)
{
    const Replay &r = longgame();
    uint32_t score = 0;
    for (auto _ : state) {
        ReplayOutcome o = replaygame(r, false);
        score = o.score;
        benchmark::DoNotOptimize(o.score);
    }
    state.counters["steps"] = (double)r.frames.size();
    state.counters["game_seconds"] = (double)r.frames.size() / 60.0;
    state.counters["score"] = score;
}
BENCHMARK(BM_ReplayLongGameWithoutDrawing)->Unit(benchmark::kMillisecond);

void BM_EncodeLongGame(benchmark::State &state)
{
    const Replay &r = longgame();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string b = encodereplay(r);
        bytes = b.size();
        benchmark::DoNotOptimize(b.data());
    }
    state.counters["file_bytes"] = (double)bytes;
    state.counters["bytes_per_step"] = (double)bytes / (double)r.frames.size();
}
BENCHMARK(BM_EncodeLongGame)->Unit(benchmark::kMillisecond);

void BM_DecodeLongGame(benchmark::State &state)
{
    std::string b = encodereplay(longgame());
    for (auto _ : state) {
        Replay r;
        benchmark::DoNotOptimize(decodereplay(b.data(), b.size(), &r));
    }
}
BENCHMARK(BM_DecodeLongGame)->Unit(benchmark::kMillisecond);

// What recording adds to one frame of a game: the keys the step reads kept, and the step appended.
// A frame at 60 frames a second is 16.7 ms; one percent of it is 167 microseconds.
void BM_RecordOneStep(benchmark::State &state)
{
    screenheight = 1080;
    GameState s = newgame(12, 25);
    auto *recorder = new ReplayRecorder(s, 1);
    keys[VK_LEFT] = 0x80;
    int64_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(readstepkeys());
        recordstep(*recorder, 1.0 / 60, 1.0 / 60);
        if (++n == (int64_t)replaymaxsteps - 1) {
            state.PauseTiming();
            delete recorder;
            recorder = new ReplayRecorder(s, 1);
            n = 0;
            state.ResumeTiming();
        }
    }
    delete recorder;
    keys[VK_LEFT] = 0;
    freegame(s);
}
BENCHMARK(BM_RecordOneStep);

} // namespace

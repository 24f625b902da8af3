// Replays: playing a long game again without a display, packing and unpacking its file, and
// what recording adds to every frame of a game.
#include "bench/replaybot.h"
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

// A long game: the steady player survives about seven minutes (25150 frames) of the ten it is given.
// A step costs about the same throughout a game, so a ten-minute game (36000 frames) takes this
// game's time x 36000 / steps.
const Replay &longgame()
{
    static Replay r = replaybot::recordbot(11, 36000);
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

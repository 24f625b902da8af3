// The game's logic per frame, without drawing: the match pass on a busy 12 x 25 board, and the game
// step in the piece phase and in the resolution phase.
#include "game/game.h"
#include "gfx/display.h"
#include "util/timer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <random>

namespace {

double fixedclock() { return 1000.0; }

GameState makegame()
{
    screenheight = 1080;
    gettime = fixedclock;
    return newgame(12, 25);
}

// Fills every inside cell with random gems, redrawing any gem that would complete a run or a square,
// so the pass searches everything and finds nothing.
void busyboard(GameState &s, uint32_t seed, bool allowmatches)
{
    std::mt19937 rng(seed);
    for (int32_t c = 1; c < s.columns - 1; c++)
        for (int32_t r = 1; r < s.rows; r++)
            s.colour[c][r] = 0;
    for (int32_t c = 1; c < s.columns - 1; c++)
        for (int32_t r = 1; r < s.rows; r++) {
            for (int tries = 0; tries < 50; tries++) {
                s.colour[c][r] = (uint8_t)(1 + rng() % 8);
                if (allowmatches)
                    break;
                s.time = 1.0;
                s.chain = 0;
                s.score = s.landingscore = 0;
                matchpass(s);
                bool found = s.smashes.count > 0 && s.score != 0;
                for (int32_t cc = 0; cc < s.columns; cc++)
                    for (int32_t rr = 0; rr < s.rows; rr++)
                        s.runbits[cc][rr] = 0, s.marktime[cc][rr] = 0.0;
                arrayclear(&s.smashes);
                s.multiplier = 1;
                if (!found)
                    break;
            }
        }
    s.score = s.landingscore = 0;
    s.chain = 0;
}

void resetpass(GameState &s)
{
    for (int32_t c = 0; c < s.columns; c++) {
        std::memset(s.runbits[c], 0, sizeof(uint32_t) * s.rows);
        std::memset(s.marktime[c], 0, sizeof(double) * s.rows);
    }
    s.score = s.landingscore = 0;
    s.chain = 0;
    s.multiplier = 1;
}

void BM_matchpass_nothingfound(benchmark::State &state)
{
    GameState s = makegame();
    busyboard(s, 11, false);
    s.time = 2.0;
    for (auto _ : state) {
        s.chain = 0;
        matchpass(s);
        benchmark::DoNotOptimize(s.score);
    }
    freegame(s);
}
BENCHMARK(BM_matchpass_nothingfound);

// Random colours: runs and squares everywhere. The pass is followed by the reset of its marks,
// timed on its own below.
void BM_matchpass_scoring(benchmark::State &state)
{
    GameState s = makegame();
    busyboard(s, 12, true);
    s.time = 2.0;
    for (auto _ : state) {
        resetpass(s);
        matchpass(s);
        benchmark::DoNotOptimize(s.score);
    }
    state.counters["events"] = (double)s.smashes.count;
    freegame(s);
}
BENCHMARK(BM_matchpass_scoring);

void BM_matchpass_resetonly(benchmark::State &state)
{
    GameState s = makegame();
    for (auto _ : state) {
        resetpass(s);
        benchmark::DoNotOptimize(s.runbits[3][3]);
    }
    freegame(s);
}
BENCHMARK(BM_matchpass_resetonly);

// A piece falling at the normal speed over a half-full board, one 60 Hz frame per step.
void BM_gamestep_piece(benchmark::State &state)
{
    GameState s = makegame();
    busyboard(s, 13, false);
    for (int32_t c = 1; c < s.columns - 1; c++)
        for (int32_t r = 12; r < s.rows; r++)
            s.colour[c][r] = 0;
    s.piece[0] = 1, s.piece[1] = 2, s.piece[2] = 3;
    auto spawn = [&s] {
        s.piecex = 6;
        s.piecey = s.rows - 3;
        s.pieceoffset = s.cellh - 1;
        s.nextfall = s.time;
    };
    spawn();
    for (auto _ : state) {
        gamestep(s, 1.0 / 60.0);
        if (s.piecey < 0) { // landed: take it away and start again at the top
            for (int32_t r = 12; r < s.rows; r++)
                s.colour[6][r] = 0;
            spawn();
        }
    }
    freegame(s);
}
BENCHMARK(BM_gamestep_piece);

// The board resolving: the lower half of a full board is cleared, the upper half falls and smashes.
// Timed per resolution step over whole resolutions.
void BM_gamestep_resolution(benchmark::State &state)
{
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "tessary_bench_game";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir); // smash.log goes here
    GameState s = makegame();
    double steps = 0;
    uint32_t seed = 1;
    for (auto _ : state) {
        state.PauseTiming();
        busyboard(s, seed++ % 16, true);
        for (int32_t c = 1; c < s.columns - 1; c++)
            for (int32_t r = 1; r < 8; r++)
                s.colour[c][r] = 0;
        resetpass(s);
        arrayclear(&s.smashes);
        s.piecey = -1;
        state.ResumeTiming();
        while (s.piecey < 0) {
            gamestep(s, 1.0 / 60.0);
            steps++;
        }
    }
    state.counters["step"] = benchmark::Counter(steps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    freegame(s);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_gamestep_resolution)->Unit(benchmark::kMicrosecond);

} // namespace

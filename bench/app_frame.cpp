// A whole game frame on the headless display: the game step (a piece falling, with and without
// bursts in flight), the score display and cclb, at 1920 x 1080 and 3840 x 2160 in both colour modes,
// beside a plain whole-screen memcpy. Also the time from the key that starts a game to its first frame.
#include "app/mainloop.h"
#include "game/draw.h"
#include "game/game.h"
#include "gfx/display.h"
#include "gfx/present.h"
#include "platform/platform.h"
#include "gfx/blend.h"
#include "text/text.h"
#include "tiles/image.h"
#include "tiles/tileset.h"
#include "util/timer.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

double fixedclock() { return 1000.0; }

// Thread CPU time: the ratios below stay meaningful on a machine shared with other work.
double seconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

void openscreen(int32_t w, int32_t h, int32_t depth)
{
    static int32_t fontheightfor = 0;
    platformuseheadless(w, h, depth);
    screenwidth = screenheight = 0;
    initgraphics(nullptr, 0, 0, "bench", 3, true);
    setblendroutines();
    if (fontheightfor == 0) {
        loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale");
        skysphere = loadbmp(TESSARY_BUILD_DIR "/skysphere.bmp");
    }
    if (fontheightfor != h) {
        fontheightfor = h;
        char spec[64];
        std::snprintf(spec, sizeof spec, "unitscale:scale=%lg", h / 700.0);
        derivefont(spec, "normal");
    }
    setfont("normal");
    gettime = fixedclock;
}

// A game as the main loop starts it: state, tile set, board into the background, first cclb.
GameState startgame()
{
    GameState s = newgame(12, 25);
    maketileset(s.cellw, s.cellh);
    swapbanks();
    drawboard(s);
    swapbanks();
    cclb();
    return s;
}

// A lower half of settled gems, a smash in both panels and a score worth showing.
void midgame(GameState &s)
{
    for (int32_t c = 1; c < s.columns - 1; c++)
        for (int32_t r = 1; r < 10; r++)
            s.colour[c][r] = (uint8_t)(1 + (c * 3 + (r % 2) * 4) % 8);
    SmashEvent events[] = {{3, {}, 1, 3, 1, 1, 6}, {1, {}, 5, 0, 1, 1, 20}, {5, {}, 2, 4, 2, 5, 400}};
    for (const SmashEvent &e : events)
        arrayadd(&s.smashes, &e);
    s.score = 123456;
    s.smashscore = 426;
    s.bestsmash = 9876;
    s.multiplier = 5;
    swapbanks();
    drawboard(s);
    swapbanks();
    drawcurrentpanel(s);
    drawbestpanel(s);
    cclb();
    s.piece[0] = 2, s.piece[1] = 4, s.piece[2] = 6;
    s.next[0] = 1, s.next[1] = 7, s.next[2] = 8;
}

void respawn(GameState &s)
{
    for (int32_t r = 10; r < s.rows; r++)
        s.colour[s.piecex < 0 ? 6 : s.piecex][r] = 0;
    s.piecex = 6;
    s.piecey = s.rows - 3;
    s.pieceoffset = s.cellh - 1;
    s.nextfall = s.time;
}

double memcpytime(size_t bytes)
{
    std::vector<unsigned char> a(bytes, 1), b(bytes, 2);
    double best = 1e9;
    for (int i = 0; i < 20; i++) {
        double t0 = seconds();
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::DoNotOptimize(b.data());
        double t = seconds() - t0;
        best = t < best ? t : best;
    }
    return best;
}

// One frame per iteration: game step, score display, cclb. With bursts, twelve cleared cells are kept
// bursting at evenly spread ages.
// The bursts alone after a big square effect: every other cell of the lower half bursting, at ages
// spread over the whole burst.
void BM_bigburst(benchmark::State &state, int32_t w, int32_t h, int32_t depth)
{
    openscreen(w, h, depth);
    GameState s = startgame();
    int n = 0;
    for (int32_t c = 1; c < s.columns - 1; c++)
        for (int32_t r = 1; r < 13; r++)
            if ((c + r) % 2) {
                s.cleared[c][r] = (uint8_t)(1 + n % 8);
                s.marktime[c][r] = s.time - 0.02 * (n % 60);
                n++;
            }
    for (auto _ : state) {
        s.time += 1.0 / 60.0;
        drawbursts(s);
        for (int32_t c = 1; c < s.columns - 1; c++)
            for (int32_t r = 1; r < 13; r++)
                if ((c + r) % 2 && s.marktime[c][r] == 0.0)
                    s.marktime[c][r] = s.time;
    }
    state.counters["cells"] = n;
    freegame(s);
}

// What a frame costs besides its copies (parts = 1: game step only; 2: step and score display),
// and cclb on its own (parts = 0).
void BM_frameparts(benchmark::State &state, int32_t w, int32_t h, int32_t depth, int parts)
{
    openscreen(w, h, depth);
    GameState s = startgame();
    midgame(s);
    respawn(s);
    for (auto _ : state) {
        if (parts >= 1)
            gamestep(s, 1.0 / 60.0);
        if (parts >= 2)
            drawscoredisplay(s);
        if (parts == 0)
            cclb();
        if (s.piecey < 0)
            respawn(s);
    }
    freegame(s);
}

void BM_frame(benchmark::State &state, int32_t w, int32_t h, int32_t depth, bool bursts)
{
    openscreen(w, h, depth);
    GameState s = startgame();
    midgame(s);
    respawn(s);
    const int32_t cells[12][2] = {{2, 10}, {3, 10}, {4, 10}, {5, 10}, {2, 11}, {3, 11},
                                  {7, 9},  {8, 9},  {9, 9},  {7, 8},  {8, 8},  {9, 8}};
    if (bursts)
        for (int i = 0; i < 12; i++) {
            s.cleared[cells[i][0]][cells[i][1]] = (uint8_t)(1 + i % 8);
            s.marktime[cells[i][0]][cells[i][1]] = s.time - 0.1 * i;
        }
    double t0 = seconds();
    for (auto _ : state) {
        gamestep(s, 1.0 / 60.0);
        drawscoredisplay(s);
        cclb();
        if (s.piecey < 0)
            respawn(s);
        if (bursts)
            for (auto &cell : cells)
                if (s.marktime[cell[0]][cell[1]] == 0.0)
                    s.marktime[cell[0]][cell[1]] = s.time;
    }
    double perframe = (seconds() - t0) / (double)state.iterations();
    double copy = memcpytime((size_t)h * shadpitch);
    state.counters["memcpy_ms"] = copy * 1e3;
    state.counters["frame_per_memcpy"] = perframe / copy;
    freegame(s);
}

void BM_memcpy(benchmark::State &state, int32_t w, int32_t h, int32_t bytes)
{
    std::vector<unsigned char> a((size_t)w * h * bytes, 1), b((size_t)w * h * bytes, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
}

// From the key that starts a game to its first frame shown: new state, tile set, board, first step,
// score display, cclb. The first run at a screen size also makes the score display's fonts.
void BM_gamestart(benchmark::State &state, int32_t w, int32_t h, int32_t depth)
{
    openscreen(w, h, depth);
    for (auto _ : state) {
        GameState s = startgame();
        gamestep(s, 1.0 / 60.0);
        drawscoredisplay(s);
        cclb();
        state.PauseTiming();
        freegame(s);
        state.ResumeTiming();
    }
}

struct Size {
    int32_t w, h;
    const char *name;
};

int registerall()
{
    // smash.log may be written by the steps; keep it out of the source tree.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "tessary_bench_frame";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    for (Size z : {Size{1920, 1080, "1080"}, Size{3840, 2160, "2160"}}) {
        std::string n = z.name;
        benchmark::RegisterBenchmark(("gamestart_first/" + n).c_str(), BM_gamestart, z.w, z.h, headless32)
            ->Iterations(1)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("gamestart/" + n).c_str(), BM_gamestart, z.w, z.h, headless32)
            ->Unit(benchmark::kMillisecond);
        for (int32_t depth : {headless24, headless32}) {
            std::string d = depth == headless24 ? "/24bit" : "/32bit";
            int32_t bytes = depth == headless24 ? 3 : 4;
            benchmark::RegisterBenchmark(("memcpy/" + n + d).c_str(), BM_memcpy, z.w, z.h, bytes)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("frame_piece/" + n + d).c_str(), BM_frame, z.w, z.h, depth, false)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("frame_bursts/" + n + d).c_str(), BM_frame, z.w, z.h, depth, true)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("bigburst/" + n + d).c_str(), BM_bigburst, z.w, z.h, depth)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("part_cclb/" + n + d).c_str(), BM_frameparts, z.w, z.h, depth, 0)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("part_step/" + n + d).c_str(), BM_frameparts, z.w, z.h, depth, 1)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark(("part_step_score/" + n + d).c_str(), BM_frameparts, z.w, z.h, depth, 2)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return 0;
}
const int registered = registerall();

} // namespace

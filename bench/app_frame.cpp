// A whole frame on the headless display beside a plain whole-screen memcpy, at 1920 x 1080 and
// 3840 x 2160 in both colour modes: a game frame (the game step with a piece falling, with and
// without bursts in flight, the score display and cclb), the frames of a six-cell smash bursting,
// and a frame of the title screen with nothing hovered. Also the time from the key that starts a
// game to its first frame.
#include "app/hud.h"
#include "app/startup.h"
#include "app/title.h"
#include "game/draw.h"
#include "game/game.h"
#include "gfx/blend.h"
#include "gfx/display.h"
#include "gfx/input.h"
#include "gfx/present.h"
#include "platform/headless.h"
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

// Thread CPU time per frame over one whole-screen memcpy of a bank, as counters.
void perframe(benchmark::State &state, double t0)
{
    double frame = (seconds() - t0) / (double)state.iterations();
    double copy = memcpytime((size_t)screenheight * shadpitch);
    state.counters["memcpy_ms"] = copy * 1e3;
    state.counters["frame_per_memcpy"] = frame / copy;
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
    perframe(state, t0);
    freegame(s);
}

// The frames of a six-cell smash (a row of three over a row of three) from its first frame until
// its bursts have flown apart, over and over: game step, score display, cclb.
void BM_smash(benchmark::State &state, int32_t w, int32_t h, int32_t depth)
{
    openscreen(w, h, depth);
    GameState s = startgame();
    midgame(s);
    respawn(s);
    const int32_t cells[6][2] = {{4, 10}, {5, 10}, {6, 10}, {4, 11}, {5, 11}, {6, 11}};
    double t0 = seconds();
    for (auto _ : state) {
        if (s.marktime[4][10] == 0.0)
            for (int i = 0; i < 6; i++) {
                s.cleared[cells[i][0]][cells[i][1]] = (uint8_t)(1 + i % 2);
                s.marktime[cells[i][0]][cells[i][1]] = s.time;
            }
        gamestep(s, 1.0 / 60.0);
        drawscoredisplay(s);
        cclb();
        if (s.piecey < 0)
            respawn(s);
    }
    perframe(state, t0);
    freegame(s);
}

// The title screen with a full table, the pointer resting where nothing reacts to it.
void BM_title(benchmark::State &state, int32_t w, int32_t h, int32_t depth)
{
    openscreen(w, h, depth);
    HighScoreEntry *table = loadscores(scorefilename);
    for (int i = 0; i < scoreslots; i++) {
        std::snprintf(table[i].name, sizeof table[i].name, "Player %d", i);
        table[i].score = (uint32_t)(90000 - 1700 * i);
        table[i].smash = (uint32_t)(9000 - 170 * i);
        table[i].time = (float)(900 - 17 * i);
        std::snprintf(table[i].date, sizeof table[i].date, "2026-Dec-%02d 12:%02d", 1 + i % 28, i);
    }
    savescores(table, scorefilename);
    mousex = w / 4;
    mousey = 10;
    ScoreScreen screen;
    openscorescreen(&screen, nullptr);
    double t0 = seconds();
    for (auto _ : state)
        scoreframe(&screen);
    perframe(state, t0);
    freescores(screen.table);
    freetileset();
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
            benchmark::RegisterBenchmark(("frame_smash6/" + n + d).c_str(), BM_smash, z.w, z.h, depth)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("frame_title/" + n + d).c_str(), BM_title, z.w, z.h, depth)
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

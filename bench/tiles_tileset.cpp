// Building the tile set at the start of a game, and its FFT alone: the set must be ready between the
// player's key press and the first frame (43-pixel cells on a 1080-line screen, 86 on 2160 lines).
#include "tiles/noise.h"
#include "tiles/render.h"
#include "tiles/tileset.h"
#include "util/timer.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void loadsky()
{
    if (!skysphere.pixels)
        skysphere = loadbmp(TESSARY_BUILD_DIR "/skysphere.bmp");
}

void BM_maketileset(benchmark::State &state)
{
    loadsky();
    int32_t cell = (int32_t)state.range(0);
    seedrandom(1);
    for (auto _ : state)
        maketileset(cell, cell);
    freetileset();
}
BENCHMARK(BM_maketileset)->Arg(43)->Arg(86)->Unit(benchmark::kMillisecond);

// One tile's transform: 128 x 128 for 43-pixel cells, 256 x 256 for 86. A set does nine.
void BM_fft2d(benchmark::State &state)
{
    int32_t n = (int32_t)state.range(0);
    Array2D re = newarray2d(n, n), im = newarray2d(n, n), outre = newarray2d(n, n), outim = newarray2d(n, n);
    seedrandom(2);
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++)
            re[i][j] = randuniform(1.0), im[i][j] = randuniform(1.0);
    for (auto _ : state) {
        fft2d(n, n, false, re, im, outre, outim);
        benchmark::DoNotOptimize(outre[0][0]);
    }
    for (Array2D a : {re, im, outre, outim})
        freearray2d(a);
}
BENCHMARK(BM_fft2d)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

// The whole noise field (spectrum, phases and transform) for one tile.
void BM_noisefield(benchmark::State &state)
{
    int32_t n = (int32_t)state.range(0);
    std::vector<double> profile((size_t)n, 0.0);
    for (int i = 1; i <= 9; i++)
        profile[i] = 1.0 / i;
    seedrandom(3);
    for (auto _ : state)
        freearray2d(noisefield(n, profile.data()));
}
BENCHMARK(BM_noisefield)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace

// Presenting on the headless backend: cclb (show shad, copy back over it) against one plain memcpy
// of the same bank, for a frame where everything changed (two whole-screen copies, so the ratio
// should be close to 2) and for one where nothing did (close to 0).
#include "gfx/damage.h"
#include "gfx/display.h"
#include "gfx/present.h"
#include "platform/headless.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

namespace {

void open(const benchmark::State &state)
{
    platformuseheadless(int32_t(state.range(0)), int32_t(state.range(1)), state.range(2) == 3 ? headless24 : headless32);
    initgraphics(nullptr, 0, 0, "bench", 3, true);
}

size_t bankbytes() { return size_t(screenheight) * size_t(shadpitch); }

void BM_cclb(benchmark::State &state)
{
    open(state);
    for (auto _ : state) {
        damageall();
        cclb();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bankbytes()) * 2);
    releasegraphics();
}

void BM_memcpy(benchmark::State &state)
{
    open(state);
    for (auto _ : state) {
        std::memcpy(shadpixels, backpixels, bankbytes());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bankbytes()));
    releasegraphics();
}

// Both in turn within one run, so machine noise hits them alike; the counter is the ratio.
void BM_cclb_over_memcpy(benchmark::State &state)
{
    open(state);
    using Clock = std::chrono::steady_clock;
    Clock::duration incclb{}, inmemcpy{};
    for (auto _ : state) {
        damageall();
        auto t0 = Clock::now();
        cclb();
        auto t1 = Clock::now();
        std::memcpy(shadpixels, backpixels, bankbytes());
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        incclb += t1 - t0;
        inmemcpy += t2 - t1;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["ratio"] = double(incclb.count()) / double(inmemcpy.count());
    state.counters["memcpy_ms"] = std::chrono::duration<double, std::milli>(inmemcpy).count() / double(state.iterations());
    releasegraphics();
}

void BM_cclb_unchanged(benchmark::State &state)
{
    open(state);
    for (auto _ : state)
        cclb();
    releasegraphics();
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"w", "h", "bytes"});
    for (int bytes : {3, 4}) {
        b->Args({1920, 1080, bytes});
        b->Args({3840, 2160, bytes});
    }
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_cclb)->Apply(sizes);
BENCHMARK(BM_cclb_unchanged)->Apply(sizes);
BENCHMARK(BM_memcpy)->Apply(sizes);
BENCHMARK(BM_cclb_over_memcpy)->Apply(sizes)->UseManualTime();

// The mixer's cost per 10 ms buffer with every voice busy, at normal speed and in slow motion (a
// tenth as fast, every sample interpolated). The counter core_pct is that cost as a percentage of
// the buffer's 10 ms, i.e. of one core (the library prints it with an "s", being an inverted rate).
#include "platform/mixer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int32_t buffer = mixerrate / 100;

void BM_mixer_allvoices(benchmark::State &state)
{
    // Waveforms long enough that no voice ends during the run; each is restarted when it would.
    std::vector<std::vector<float>> waves(mixervoices, std::vector<float>(mixerrate * 4));
    for (size_t v = 0; v < waves.size(); v++)
        for (size_t i = 0; i < waves[v].size(); i++)
            waves[v][i] = 0.05f * (float)std::sin(0.01 * (double)(v + 1) * (double)i);
    Mixer m;
    m.speed = (float)state.range(0) / 10.0f;
    std::vector<int16_t> out(2 * buffer);
    for (auto _ : state) {
        if (mixerbusy(m) < mixervoices) {
            state.PauseTiming();
            for (size_t v = 0; v < waves.size(); v++)
                mixerplay(m, waves[v].data(), (int32_t)waves[v].size(), 1.0f, (float)v / mixervoices - 0.5f);
            mixerfill(m, out.data(), 1); // starts them, one buffer apart from any earlier start
            state.ResumeTiming();
        }
        mixerfill(m, out.data(), buffer);
        benchmark::DoNotOptimize(out.data());
    }
    // Seconds per buffer over the buffer's 10 ms, in percent.
    state.counters["core_pct"] = benchmark::Counter((double)state.iterations() / 10000.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_mixer_allvoices)->Arg(10)->Arg(1)->ArgName("speed_tenths")->Unit(benchmark::kMicrosecond);

} // namespace

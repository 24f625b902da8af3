// The start-up's synthesis of every sound the game plays (the issue allows well under 50 ms).
#include "sound/synth.h"

#include <benchmark/benchmark.h>

namespace {

void BM_synthesise_all(benchmark::State &state)
{
    size_t samples = 0;
    for (auto _ : state) {
        samples = 0;
        for (const Recipe &r : soundrecipes()) {
            std::vector<float> wave = synthesise(r);
            samples += wave.size();
            benchmark::DoNotOptimize(wave.data());
        }
    }
    state.counters["samples"] = (double)samples;
}
BENCHMARK(BM_synthesise_all)->Unit(benchmark::kMillisecond);

} // namespace

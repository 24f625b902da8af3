// The real tessary-server under each hostile client: the time a normal client's GET / takes while it
// runs (the worst of three, a second apart; -1 when no whole page came within 5 s) and the server's
// resident memory. Another build of the server can be measured the same way:
//   TESSARY_BENCH_SERVER=/path/to/tessary-server TESSARY_BENCH_SERVER_ARGS="--flag value" build/bench_server_hostile
#include "bench/hostile.h"

#include <benchmark/benchmark.h>

#include <sstream>

namespace {

hostile::Server &server()
{
    static hostile::Server s = [] {
        const char *binary = std::getenv("TESSARY_BENCH_SERVER");
        std::vector<std::string> args = {"--upload-rate", "0"};
        std::istringstream extra(std::getenv("TESSARY_BENCH_SERVER_ARGS") ? std::getenv("TESSARY_BENCH_SERVER_ARGS") : "");
        for (std::string a; extra >> a;)
            args.push_back(a);
        return hostile::Server(binary ? binary : TESSARY_BUILD_DIR "/tessary-server", args);
    }();
    return s;
}

template <class Start>
void underattack(benchmark::State &state, Start start)
{
    if (server().port <= 0) {
        state.SkipWithError("tessary-server did not start");
        return;
    }
    for (auto _ : state) {
        long before = server().rss();
        auto attack = start(server().port);
        double worst = 0;
        long peak = 0;
        for (int k = 0; k < 3; k++) {
            if (k)
                std::this_thread::sleep_for(std::chrono::seconds(1));
            double seconds = hostile::timedget(server().port, 5.0);
            worst = seconds < 0 || worst < 0 ? -1 : std::max(worst, seconds);
            peak = std::max(peak, server().rss());
        }
        state.counters["get_ms"] = worst < 0 ? -1 : worst * 1000;
        state.counters["rss_MB"] = double(peak) / 1024;
        state.counters["rss_before_MB"] = double(before) / 1024;
        attack.reset();
        // Let the server see the attackers go before the next case.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

void BM_Quiet(benchmark::State &state)
{
    underattack(state, [](int) { return std::make_unique<hostile::Attack>(); });
}
void BM_SlowHeads200(benchmark::State &state)
{
    underattack(state, [](int port) { return hostile::slowheads(port, 200); });
}
void BM_SlowBodies64(benchmark::State &state)
{
    underattack(state, [](int port) { return hostile::slowbodies(port, 64); });
}
void BM_EndlessBody(benchmark::State &state)
{
    underattack(state, [](int port) { return hostile::endlessbody(port); });
}
void BM_Ranges64(benchmark::State &state)
{
    underattack(state, [](int port) { return hostile::ranges(port, 64); });
}
void BM_Idle1000(benchmark::State &state)
{
    underattack(state, [](int port) { return hostile::idle(port, 1000); });
}
void BM_ExpectContinue64(benchmark::State &state)
{
    underattack(state, [](int port) { return hostile::expectcontinue(port, 64); });
}
BENCHMARK(BM_Quiet)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SlowHeads200)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SlowBodies64)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_EndlessBody)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Ranges64)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Idle1000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ExpectContinue64)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

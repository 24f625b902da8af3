// The score server's replay check: how many long games a second the workers (one per core) play
// again, with a store that takes every verification.
#include "bench/replaybot.h"
#include "server/verify.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

class TakingStore : public ScoreStore {
public:
    bool store(const std::vector<const ScoreRecord *> &, int64_t, std::string *) override { return true; }
    std::vector<StoredScore> top(int64_t, int) override { return {}; }
    std::vector<StoredScore> find(const std::string &, int) override { return {}; }
    bool remove(int64_t) override { return false; }
    VerifyResult verify(const ScoreRecord &, int64_t, const std::string &, const std::vector<std::string> &) override
    {
        return VerifyResult::verified;
    }
};

// The replays queue holds at most verifyqueue; each round fills it and waits for the workers. The
// long game is about seven minutes (25150 frames): a ten-minute game takes 36000 / 25150 as long.
void BM_VerifyLongGames(benchmark::State &state)
{
    static GameState end;
    static const Replay replay = replaybot::recordbot(11, 36000, &end);
    static const std::string bytes = encodereplay(replay);
    char time[64];
    std::snprintf(time, sizeof time, "%f", (double)(float)end.time);
    ScoreRecord claim{"bot", end.score, end.bestsmash, std::strtod(time, nullptr), "2026-Jan-01 00:00"};
    TakingStore store;
    VerifyLimits limits; // one address fills the whole queue here, with no CPU limit a minute
    limits.peraddress = verifyqueue;
    limits.cpuperminute = 0;
    Verifier verifier(&store, (int)std::thread::hardware_concurrency(), limits);
    const int round = (int)verifyqueue;
    for (auto _ : state) {
        for (int i = 0; i < round; i++)
            verifier.submit(claim, bytes, 0);
        verifier.idle();
    }
    if (verifier.verified() != (uint64_t)round * state.iterations())
        state.SkipWithError("a replay was not verified");
    state.SetItemsProcessed(state.iterations() * round);
    state.counters["steps_per_replay"] = (double)replay.frames.size();
    state.counters["ten_minute_replays_per_second"] =
        benchmark::Counter((double)round * (double)replay.frames.size() / 36000.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_VerifyLongGames)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

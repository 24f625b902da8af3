// The score server's replay check: how many long games a second the workers (one per core) play
// again, through a real queue of jobs, with a store that takes every verification. The queue is a
// fresh SQLite file, or the PostgreSQL database in TESSARY_BENCH_DATABASE:
//   pg_virtualenv env TESSARY_BENCH_DATABASE=postgresql:// build/bench_server_verify
#include "bench/replaybot.h"
#include "server/verify.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

class TakingStore : public ScoreStore {
public:
    TakingStore()
    {
        const char *database = std::getenv("TESSARY_BENCH_DATABASE");
        std::string error;
        if (database) {
            queue = openpostgresstore(database, &error);
        } else {
            char pattern[] = "/tmp/tessary-bench.XXXXXX";
            dir = mkdtemp(pattern);
            queue = opensqlitestore(dir + "/queue.sqlite", &error);
        }
        if (!queue) {
            std::fprintf(stderr, "no queue: %s\n", error.c_str());
            std::exit(1);
        }
    }
    ~TakingStore() override
    {
        queue.reset();
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    bool store(const std::vector<const ScoreRecord *> &, int64_t, std::string *) override { return true; }
    std::vector<StoredScore> top(int64_t, int) override { return {}; }
    std::vector<StoredScore> find(const std::string &, int) override { return {}; }
    bool remove(int64_t) override { return false; }
    bool addjob(const VerifyJob &job, std::string *error) override { return queue->addjob(job, error); }
    bool claimjob(int64_t now, int lease, VerifyJob *job) override { return queue->claimjob(now, lease, job); }
    int64_t pendingjobs(uint64_t sender) override { return queue->pendingjobs(sender); }
    VerifyResult finishjob(const VerifyJob &job, const std::vector<std::string> *claims, int64_t since) override
    {
        queue->finishjob(job, nullptr, since);
        return claims ? VerifyResult::verified : VerifyResult::nomatch;
    }

private:
    std::string dir;
    std::unique_ptr<ScoreStore> queue;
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

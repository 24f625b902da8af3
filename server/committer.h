// Group commit: upload threads hand in results, one writer thread stores everything waiting in one
// transaction and answers each upload only once that transaction is durable.
#pragma once
#include "server/store.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

// Seconds within which an identical result counts once.
constexpr int64_t duplicatewindow = 60;

class Committer {
public:
    // Starts the writer thread on store (which must outlive the committer).
    explicit Committer(ScoreStore *store);
    // Stores what is waiting, then stops the writer thread.
    ~Committer();
    Committer(const Committer &) = delete;
    Committer &operator=(const Committer &) = delete;

    // Hands in a result and waits until it is durable (true) or could not be stored (false). An
    // identical result handed in within duplicatewindow seconds is acknowledged without a second row.
    bool submit(const ScoreRecord &record);
    // The same without waiting: done is called on the writer thread once the result is durable (true)
    // or could not be stored (false).
    void submit(const ScoreRecord &record, std::function<void(bool)> done);
    // Goes up by one after every transaction that added rows (for caches of the leaderboard).
    uint64_t generation() const { return generation_.load(); }
    // Figures for /metrics: transactions, the results they held, and the seconds they took in all.
    struct Figures {
        uint64_t batches = 0, records = 0;
        double seconds = 0;
        uint64_t bysize[5] = {}; // batches of at most 1, 4, 16, 64 results, and more
    };
    Figures figures();

private:
    struct Pending {
        ScoreRecord record;
        std::function<void(bool)> done;
    };
    void run();

    ScoreStore *store_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Pending *> waiting_;
    bool stopping_ = false;
    std::atomic<uint64_t> generation_{0};
    Figures figures_; // under mutex_
    // Writer thread only: hashes of recent results and when they were stored, oldest first.
    std::unordered_map<uint64_t, int64_t> recent_;
    std::deque<std::pair<int64_t, uint64_t>> recentorder_;
    std::string lasterror_;
    int64_t lastlogged_ = 0;
    std::thread thread_;
};

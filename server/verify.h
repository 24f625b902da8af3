// Verifying uploaded games: each replay sent after an upload is played again through the game's own
// rules; when it gives the very result it came with, and that result was stored within the last hour,
// the stored row is marked verified and keeps the replay. Anything else is refused and kept nowhere.
#pragma once
#include "server/store.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The largest replay taken, how long after its upload a replay may come, and how many may wait.
constexpr size_t replaymaxbody = 1 << 20;
constexpr int64_t verifywindow = 3600;
constexpr size_t verifyqueue = 64;

// Reads the result a replay claims from its query fields name, score, smash, time ("%f") and date,
// checked as an upload's fields are. Returns an empty string, or why they were refused.
std::string parsereplayquery(const std::multimap<std::string, std::string> &params, ScoreRecord *record);
// Plays the replay's bytes again (the standard well only) and compares the outcome with the claim:
// an empty string when score, best smash and time are exactly the claimed ones, else why not.
std::string checkreplay(const std::string &bytes, const ScoreRecord &claimed);

// A bounded queue of replays and one worker per core that checks them and marks the stored rows.
class Verifier {
public:
    // Starts workers threads (at least one) on store, which must outlive the verifier.
    Verifier(ScoreStore *store, int workers);
    // Drops what still waits, lets the running checks finish and stops the workers.
    ~Verifier();
    Verifier(const Verifier &) = delete;
    Verifier &operator=(const Verifier &) = delete;

    // Queues a replay for the claimed result, received at the given Unix time; false when the queue
    // is full.
    bool submit(ScoreRecord claimed, std::string replay, int64_t received);
    // Rows marked verified so far (for caches of the leaderboard).
    uint64_t verified() const { return verified_.load(); }
    // Waits until nothing is queued or being checked.
    void idle();

private:
    struct Job {
        ScoreRecord claimed;
        std::string replay;
        int64_t received;
    };
    void run();

    ScoreStore *store_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::deque<Job> queue_;
    int busy_ = 0;
    bool stopping_ = false;
    std::atomic<uint64_t> verified_{0};
    std::vector<std::thread> threads_;
};

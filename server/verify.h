// Verifying uploaded games: each replay sent after an upload is played again through the game's own
// rules; when it gives the very result it came with, and that result was stored within the last hour,
// the stored row is marked verified and keeps the replay. Anything else is refused and kept nowhere.
// A re-play costs what the game it claims to be could cost: a replay whose steps could not have been
// played in its time is refused before it is played, every re-play has a CPU budget, every address a
// CPU budget a minute, and the queue takes turns between addresses.
#pragma once
#include "rules/replay.h"
#include "server/store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// The largest replay taken, how long after its upload a replay may come, and how many may wait.
constexpr size_t replaymaxbody = 1 << 20;
constexpr int64_t verifywindow = 3600;
constexpr size_t verifyqueue = 64;
// No display shows more frames a second than this, and a real clock rarely reads less than this
// between two frames.
constexpr double maxsteprate = 1000;
constexpr double tinyframe = 0.0002;

struct VerifyLimits {
    double cpubase = 1.0;           // CPU seconds any re-play may use,
    double cpupergamesecond = 0.05; // and this many more per second of the game's claimed time
    double cpuperminute = 30;       // CPU seconds one address's re-plays may use a minute; 0 = no limit
    size_t queue = verifyqueue;     // replays waiting in all
    size_t peraddress = 8;          // replays waiting from one address
    int lease = 300;                // seconds a worker holds a job before another may take it over
    int attempts = 3;               // claims of one job (by workers that died on it) before it is refused
};

// Reads the result a replay claims from its query fields name, score, smash, time ("%f") and date,
// checked as an upload's fields are. Returns an empty string, or why they were refused.
std::string parsereplayquery(const std::multimap<std::string, std::string> &params, ScoreRecord *record);
// Whether the replay's steps could have been played as a real game with the claimed time: no more
// steps than maxsteprate allows in the time its clock readings add up to, few steps of next to no
// time, and a game time that adds up to the claimed one. Empty, or why not.
std::string plausiblereplay(const Replay &replay, const ScoreRecord &claimed);
// The CPU seconds a re-play of a game claiming this result may take.
double replaycpubudget(const ScoreRecord &claimed, const VerifyLimits &limits);

// How a check ended: kind is "" for a replay that gives the claimed result, else one word for
// counting ("damaged", "implausible", "cpu", "result", "abandoned").
struct ReplayCheck {
    std::string why, kind;
    std::vector<std::string> claims; // what the replay claims once it verifies (see ScoreStore::verify)
};
// Plays the replay's bytes again (the standard well only) and compares the outcome with the claim,
// after the plausibility check, within cpuseconds of this thread's CPU time (0: no limit) and only
// while stop (when given) stays false.
ReplayCheck checkreplay(const std::string &bytes, const ScoreRecord &claimed, double cpuseconds = 0,
                        const std::atomic<bool> *stop = nullptr);

// What a replay that verified a result with this score and best smash claims: its bytes, and its game
// (the starting generator state with that outcome), however its file is written.
std::vector<std::string> replayclaims(const std::string &bytes, const Replay &replay, uint32_t score, uint32_t smash);

// The verification queue lives in the store (see VerifyJob), so that the replays a server takes in
// can be checked by the workers of any process on the same database, and survive a restart. A
// Verifier takes replays in, with the limits on what one address may queue and spend, and runs
// workers that claim jobs from the store, check them and end them.
class Verifier {
public:
    // Starts workers threads (none for 0) on store, which must outlive the verifier.
    Verifier(ScoreStore *store, int workers, VerifyLimits limits = VerifyLimits());
    // Abandons the running checks (within a step of the game: their jobs stay queued for the next
    // worker) and stops the workers.
    ~Verifier();
    Verifier(const Verifier &) = delete;
    Verifier &operator=(const Verifier &) = delete;

    enum Taken { queued, full, addressfull, overbudget, failed };
    // Queues a replay for the claimed result, received at the given Unix time from address (which
    // only groups replays for fairness and budgets, and is never stored); anything but queued when it
    // is not taken (failed: the store could not keep it).
    Taken submit(ScoreRecord claimed, std::string replay, int64_t received, const std::string &address = "");
    // Rows this process's workers marked verified so far (for caches of the leaderboard).
    uint64_t verified() const { return verified_.load(); }
    // Waits until no job is queued in the store or being checked here (with no workers: returns at once).
    void idle();
    // Figures for /metrics: replays queued here so far, checked here (verified, refused by kind), and
    // waiting in the store now.
    struct Figures {
        uint64_t queued = 0, verified = 0;
        std::map<std::string, uint64_t> refused;
        size_t waiting = 0;
    };
    Figures figures();

private:
    struct Budget {
        double seconds;
        std::chrono::steady_clock::time_point last;
    };
    void run();
    void check(VerifyJob &job);
    uint64_t sender(const std::string &address) const;
    double budgetleft(uint64_t sender); // under mutex_

    ScoreStore *store_;
    VerifyLimits limits_;
    uint64_t salt_; // makes senders of addresses that nobody outside this process can map back
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    uint64_t submitted_ = 0;
    std::unordered_map<uint64_t, Budget> budgets_;
    int busy_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> verified_{0};
    Figures figures_;
    std::vector<std::thread> threads_;
};

// Checking replays on worker threads and marking the results they confirm.
#include "server/verify.h"

#include "server/log.h"
#include "server/upload.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The time a result carries: the game time as a float, as the upload writes it ("%f") and reads it.
double resulttime(double gametime)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", (double)(float)gametime);
    return std::strtod(text, nullptr);
}

double threadcpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// 64-bit FNV-1a: names a replay's bytes among the claims.
uint64_t fnv1a(const std::string &bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

std::string parsereplayquery(const std::multimap<std::string, std::string> &params, ScoreRecord *record)
{
    // The fields become the plain text an upload carries, so they are read by the same rules.
    std::string plain;
    for (const char *field : {"name", "score", "smash", "time", "date"}) {
        if (params.count(field) != 1)
            return std::string("one ") + field + " field is needed";
        std::string label = field;
        label[0] = (char)(label[0] - 'a' + 'A');
        plain += label;
        plain += '\0';
        plain += params.find(field)->second;
        plain += '\0';
    }
    return parseplaintext(plain, record);
}

std::string plausiblereplay(const Replay &replay, const ScoreRecord &claimed)
{
    double clock = 0, game = 0;
    size_t tiny = 0, n = replay.frames.size();
    for (size_t i = 0; i < n; i++) {
        clock += replay.frames[i];
        game += replaydt(replay, i);
        tiny += replay.frames[i] < tinyframe;
    }
    char text[160];
    // A couple of seconds' worth of slack for a clock that jumps at the start.
    if (double(n) > maxsteprate * clock + 2 * 60) {
        std::snprintf(text, sizeof text, "%zu steps in %.3f s of clock: more than any display shows", n, clock);
        return text;
    }
    if (double(tiny) > 2 * 60 + double(n) / 100) {
        std::snprintf(text, sizeof text, "%zu of its %zu steps took next to no time", tiny, n);
        return text;
    }
    if (!(std::fabs(game - claimed.time) <= 1 + 0.01 * claimed.time)) {
        std::snprintf(text, sizeof text, "its steps add up to %.3f s of game, not the claimed %.3f s", game,
                      claimed.time);
        return text;
    }
    return std::string();
}

double replaycpubudget(const ScoreRecord &claimed, const VerifyLimits &limits)
{
    return limits.cpubase + limits.cpupergamesecond * claimed.time;
}

ReplayCheck checkreplay(const std::string &bytes, const ScoreRecord &claimed, double cpuseconds,
                        const std::atomic<bool> *stop)
{
    auto refuse = [](const char *kind, std::string why) { return ReplayCheck{std::move(why), kind, {}}; };
    if (bytes.size() > replaymaxbody)
        return refuse("damaged", "replay too large");
    Replay replay;
    std::string why;
    if (!decodereplay(bytes.data(), bytes.size(), &replay, &why))
        return refuse("damaged", why);
    // A replay of any other well is not a game of the table.
    if (replay.columns != wellcolumns || replay.rows != wellrows)
        return refuse("damaged", "replay of another well");
    why = plausiblereplay(replay, claimed);
    if (!why.empty())
        return refuse("implausible", why);
    double began = threadcpu();
    bool overbudget = false, stopped = false;
    uint32_t steps = 0;
    ReplayOutcome o = replaygame(replay, [&](const GameState &, const GameEvents &) {
        stopped = stop && stop->load(std::memory_order_relaxed);
        if (cpuseconds > 0 && ++steps % 256 == 0)
            overbudget = threadcpu() - began > cpuseconds;
        return !stopped && !overbudget;
    });
    if (stopped)
        return refuse("abandoned", "abandoned as the server stopped");
    if (overbudget) {
        char text[96];
        std::snprintf(text, sizeof text, "took more than its %.1f s of CPU", cpuseconds);
        return refuse("cpu", text);
    }
    if (!o.valid)
        return refuse("damaged", o.why);
    if (o.score != claimed.score || o.bestsmash != claimed.smash || resulttime(o.time) != claimed.time)
        return refuse("result", "replay gives another result");
    return ReplayCheck{"", "", replayclaims(bytes, replay, o.score, o.bestsmash)};
}

std::vector<std::string> replayclaims(const std::string &bytes, const Replay &replay, uint32_t score, uint32_t smash)
{
    char file[32], game[64];
    std::snprintf(file, sizeof file, "file:%016llx", (unsigned long long)fnv1a(bytes));
    std::snprintf(game, sizeof game, "game:%08x:%u:%u", (unsigned)replay.gameseed, (unsigned)score, (unsigned)smash);
    return {file, game};
}

Verifier::Verifier(ScoreStore *store, int workers, VerifyLimits limits)
    : store_(store), limits_(limits), salt_(std::random_device{}() * 0x9e3779b97f4a7c15ull ^ std::random_device{}())
{
    for (int i = 0; i < workers; i++)
        threads_.emplace_back([this] { run(); });
}

Verifier::~Verifier()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread &t : threads_)
        t.join();
}

uint64_t Verifier::sender(const std::string &address) const
{
    uint64_t h = salt_;
    for (unsigned char c : address) {
        h ^= c;
        h *= 1099511628211ull;
    }
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 32;
    return (h >> 1) | 1; // never 0 (which counts every sender), and fits a signed column
}

double Verifier::budgetleft(uint64_t sender)
{
    if (limits_.cpuperminute <= 0)
        return 1e300;
    auto now = std::chrono::steady_clock::now();
    if (budgets_.size() > 10000) {
        // Forget the senders whose budget has filled up again.
        for (auto it = budgets_.begin(); it != budgets_.end();) {
            double seconds = std::chrono::duration<double>(now - it->second.last).count();
            it = it->second.seconds + seconds * limits_.cpuperminute / 60 >= limits_.cpuperminute ? budgets_.erase(it)
                                                                                                   : std::next(it);
        }
    }
    auto [it, added] = budgets_.try_emplace(sender, Budget{limits_.cpuperminute, now});
    Budget &b = it->second;
    double seconds = std::chrono::duration<double>(now - b.last).count();
    b.seconds = std::min(limits_.cpuperminute, b.seconds + seconds * limits_.cpuperminute / 60);
    b.last = now;
    return b.seconds;
}

Verifier::Taken Verifier::submit(ScoreRecord claimed, std::string replay, int64_t received, const std::string &address)
{
    VerifyJob job;
    job.sender = sender(address);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
            return full;
        if (budgetleft(job.sender) <= 0)
            return overbudget;
    }
    if (size_t(store_->pendingjobs()) >= limits_.queue)
        return full;
    // Senders take turns: a sender's first waiting replay comes before anyone's second.
    job.turn = store_->pendingjobs(job.sender);
    if (size_t(job.turn) >= limits_.peraddress)
        return addressfull;
    job.claimed = std::move(claimed);
    job.replay = std::move(replay);
    job.received = received;
    std::string error;
    if (!store_->addjob(job, &error)) {
        logline("cannot queue a replay: " + error);
        return failed;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        figures_.queued++;
        submitted_++;
    }
    wake_.notify_one();
    return queued;
}

void Verifier::idle()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!threads_.empty() && (busy_ > 0 || store_->pendingjobs() > 0))
        done_.wait_for(lock, std::chrono::milliseconds(20));
}

Verifier::Figures Verifier::figures()
{
    Figures f;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        f = figures_;
    }
    f.waiting = size_t(store_->pendingjobs());
    return f;
}

void Verifier::run()
{
    // Checks yield to the threads that acknowledge uploads and serve the page.
    setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), 10);
    uint64_t seen = 0;
    while (!stopping_) {
        VerifyJob job;
        if (!store_->claimjob(int64_t(std::time(nullptr)), limits_.lease, &job)) {
            // Nothing to do here: wait for a replay this process takes in, or look again in a while for
            // those other servers took in (and jobs whose worker died).
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait_for(lock, std::chrono::seconds(1), [&] { return stopping_ || submitted_ != seen; });
            seen = submitted_;
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            busy_++;
        }
        check(job);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            busy_--;
        }
        done_.notify_all();
    }
}

void Verifier::check(VerifyJob &job)
{
    double cpuseconds;
    {
        // Never more than what is left of the sender's budget (and a little, so that a budget just
        // refilled plays at least the start of a game).
        std::lock_guard<std::mutex> lock(mutex_);
        cpuseconds = std::min(replaycpubudget(job.claimed, limits_), std::max(budgetleft(job.sender), 0.0) + 0.5);
    }
    ReplayCheck check;
    double used = 0;
    if (job.attempts > limits_.attempts) {
        check = ReplayCheck{"its checks never finished (" + std::to_string(job.attempts - 1) + " workers gave up on it)",
                            "abandoned", {}};
    } else {
        double began = threadcpu();
        check = checkreplay(job.replay, job.claimed, cpuseconds, &stopping_);
        used = threadcpu() - began;
        if (check.kind == "abandoned")
            return; // stopping: the job stays queued, and its lease runs out for the next worker
    }
    VerifyResult result =
        store_->finishjob(job, check.why.empty() ? &check.claims : nullptr, job.received - verifywindow);
    if (check.why.empty() && result == VerifyResult::claimed)
        check = ReplayCheck{"this replay has verified another result already", "claimed", {}};
    else if (check.why.empty() && result == VerifyResult::nomatch)
        check = ReplayCheck{"no unverified upload of that result in the last hour", "nomatch", {}};
    if (check.why.empty())
        verified_++;
    else
        logline("replay refused: " + check.why);
    std::lock_guard<std::mutex> lock(mutex_);
    if (limits_.cpuperminute > 0) {
        budgetleft(job.sender);
        budgets_[job.sender].seconds -= used;
    }
    if (check.why.empty())
        figures_.verified++;
    else
        figures_.refused[check.kind]++;
}

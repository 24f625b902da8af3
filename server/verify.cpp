// Checking replays on worker threads and marking the results they confirm.
#include "server/verify.h"

#include "server/log.h"
#include "server/upload.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The well the game is played in; a replay of any other is not a game of the table.
constexpr int32_t wellcolumns = 12, wellrows = 25;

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
    if (replay.columns != wellcolumns || replay.rows != wellrows)
        return refuse("damaged", "replay of another well");
    why = plausiblereplay(replay, claimed);
    if (!why.empty())
        return refuse("implausible", why);
    double began = threadcpu();
    bool overbudget = false, stopped = false;
    uint32_t steps = 0;
    ReplayOutcome o = replaygame(replay, false, [&](const GameState &) {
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

Verifier::Verifier(ScoreStore *store, int workers, VerifyLimits limits) : store_(store), limits_(limits)
{
    for (int i = 0; i < (workers < 1 ? 1 : workers); i++)
        threads_.emplace_back([this] { run(); });
}

Verifier::~Verifier()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        waiting_.clear();
        turns_.clear();
        count_ = 0;
    }
    wake_.notify_all();
    for (std::thread &t : threads_)
        t.join();
}

double Verifier::budgetleft(const std::string &address)
{
    if (limits_.cpuperminute <= 0)
        return 1e300;
    auto now = std::chrono::steady_clock::now();
    if (budgets_.size() > 10000) {
        // Forget the addresses whose budget has filled up again.
        for (auto it = budgets_.begin(); it != budgets_.end();) {
            double seconds = std::chrono::duration<double>(now - it->second.last).count();
            it = it->second.seconds + seconds * limits_.cpuperminute / 60 >= limits_.cpuperminute ? budgets_.erase(it)
                                                                                                   : std::next(it);
        }
    }
    auto [it, added] = budgets_.try_emplace(address, Budget{limits_.cpuperminute, now});
    Budget &b = it->second;
    double seconds = std::chrono::duration<double>(now - b.last).count();
    b.seconds = std::min(limits_.cpuperminute, b.seconds + seconds * limits_.cpuperminute / 60);
    b.last = now;
    return b.seconds;
}

Verifier::Taken Verifier::submit(ScoreRecord claimed, std::string replay, int64_t received, const std::string &address)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || count_ >= limits_.queue)
            return full;
        if (budgetleft(address) <= 0)
            return overbudget;
        std::deque<Job> &mine = waiting_[address];
        if (mine.size() >= limits_.peraddress)
            return addressfull;
        if (mine.empty())
            turns_.push_back(address);
        mine.push_back(Job{std::move(claimed), std::move(replay), received, address});
        count_++;
        figures_.queued++;
    }
    wake_.notify_one();
    return queued;
}

void Verifier::idle()
{
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return count_ == 0 && busy_ == 0; });
}

Verifier::Figures Verifier::figures()
{
    std::lock_guard<std::mutex> lock(mutex_);
    Figures f = figures_;
    f.waiting = count_;
    return f;
}

void Verifier::run()
{
    // Checks yield to the threads that acknowledge uploads and serve the page.
    setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), 10);
    for (;;) {
        Job job;
        double cpuseconds;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || count_ > 0; });
            if (stopping_)
                return;
            // Addresses take turns: one replay of the first in line, which goes to the back.
            std::string address = std::move(turns_.front());
            turns_.pop_front();
            std::deque<Job> &mine = waiting_[address];
            job = std::move(mine.front());
            mine.pop_front();
            if (mine.empty())
                waiting_.erase(address);
            else
                turns_.push_back(address);
            count_--;
            busy_++;
            // Never more than what is left of the address's budget (and a little, so that a budget
            // just refilled plays at least the start of a game).
            cpuseconds = std::min(replaycpubudget(job.claimed, limits_), std::max(budgetleft(job.address), 0.0) + 0.5);
        }
        double began = threadcpu();
        ReplayCheck check = checkreplay(job.replay, job.claimed, cpuseconds, &stopping_);
        double used = threadcpu() - began;
        if (check.why.empty()) {
            switch (store_->verify(job.claimed, job.received - verifywindow, job.replay, check.claims)) {
            case VerifyResult::verified:
                break;
            case VerifyResult::claimed:
                check = ReplayCheck{"this replay has verified another result already", "claimed", {}};
                break;
            case VerifyResult::nomatch:
                check = ReplayCheck{"no unverified upload of that result in the last hour", "nomatch", {}};
                break;
            }
        }
        if (check.why.empty())
            verified_++;
        else if (check.kind != "abandoned")
            logline("replay refused: " + check.why);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (limits_.cpuperminute > 0) {
                budgetleft(job.address);
                budgets_[job.address].seconds -= used;
            }
            if (check.why.empty())
                figures_.verified++;
            else
                figures_.refused[check.kind]++;
            busy_--;
        }
        done_.notify_all();
    }
}

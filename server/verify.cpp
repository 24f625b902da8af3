// Checking replays on worker threads and marking the results they confirm.
#include "server/verify.h"

#include "rules/replay.h"
#include "server/log.h"
#include "server/upload.h"

#include <cstdio>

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

std::string checkreplay(const std::string &bytes, const ScoreRecord &claimed)
{
    if (bytes.size() > replaymaxbody)
        return "replay too large";
    Replay replay;
    std::string why;
    if (!decodereplay(bytes.data(), bytes.size(), &replay, &why))
        return "replay refused: " + why;
    if (replay.columns != wellcolumns || replay.rows != wellrows)
        return "replay of another well";
    ReplayOutcome o = replaygame(replay);
    if (!o.valid)
        return "replay refused: " + o.why;
    if (o.score != claimed.score || o.bestsmash != claimed.smash || resulttime(o.time) != claimed.time)
        return "replay gives another result";
    return std::string();
}

Verifier::Verifier(ScoreStore *store, int workers) : store_(store)
{
    for (int i = 0; i < (workers < 1 ? 1 : workers); i++)
        threads_.emplace_back([this] { run(); });
}

Verifier::~Verifier()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    for (std::thread &t : threads_)
        t.join();
}

bool Verifier::submit(ScoreRecord claimed, std::string replay, int64_t received)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || queue_.size() >= verifyqueue)
            return false;
        queue_.push_back(Job{std::move(claimed), std::move(replay), received});
    }
    wake_.notify_one();
    return true;
}

void Verifier::idle()
{
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

void Verifier::run()
{
    // Checks yield to the threads that acknowledge uploads and serve the page.
    setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), 10);
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
            busy_++;
        }
        std::string why = checkreplay(job.replay, job.claimed);
        if (why.empty() && !store_->verify(job.claimed, job.received - verifywindow, job.replay))
            why = "no unverified upload of that result in the last hour";
        if (why.empty())
            verified_++;
        else
            logline("replay refused: " + why);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            busy_--;
        }
        done_.notify_all();
    }
}

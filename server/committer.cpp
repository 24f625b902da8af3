// Group commit with one writer thread.
#include "server/committer.h"

#include "server/log.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>

namespace {

// The fields are joined with NUL separators so that shifting text between fields changes the key.
// For example, name "1" with score 23 and name "12" with score 3 give different keys.
uint64_t recordhash(const ScoreRecord &r)
{
    std::string key = r.name;
    key += '\0';
    key += std::to_string(r.score) + '\0' + std::to_string(r.smash) + '\0' + std::to_string(r.time) + '\0' + r.date;
    return std::hash<std::string>{}(key);
}

} // namespace

Committer::Committer(ScoreStore *store) : store_(store)
{
    // The thread is started in the body, after every member has been constructed, since run uses
    // them at once.
    thread_ = std::thread([this] { run(); });
}

Committer::~Committer()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

bool Committer::submit(const ScoreRecord &record)
{
    std::promise<bool> stored;
    std::future<bool> done = stored.get_future();
    // The lambda holds a reference to stored. This is valid because get blocks until the callback
    // has run, whether on the writer thread or inline once the committer is stopping.
    submit(record, [&stored](bool ok) { stored.set_value(ok); });
    return done.get();
}

void Committer::submit(const ScoreRecord &record, std::function<void(bool)> done)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stopping_) {
            waiting_.push_back(new Pending{record, std::move(done)});
            wake_.notify_one();
            return;
        }
    }
    // Once stopping, the result is refused at once on the caller's thread, outside the lock.
    done(false);
}

Committer::Figures Committer::figures()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return figures_;
}

void Committer::run()
{
    std::vector<Pending *> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // While stopping, the writer still takes whatever is waiting. It returns only after a
            // wake finds the list empty, so every callback gets an answer.
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (waiting_.empty())
                return; // stopping, and everything handed in has been answered
            batch.swap(waiting_);
        }
        int64_t now = int64_t(std::time(nullptr));
        // Drops hashes older than duplicatewindow, oldest first. The time check is needed because
        // a hash forgotten after a failed store and added again has a second, newer queue entry.
        // The old entry must not erase the newer one.
        while (!recentorder_.empty() && recentorder_.front().first < now - duplicatewindow) {
            auto it = recent_.find(recentorder_.front().second);
            if (it != recent_.end() && it->second == recentorder_.front().first)
                recent_.erase(it);
            recentorder_.pop_front();
        }
        // A duplicate of a result stored by an earlier batch is durable already; a duplicate within this
        // batch is exactly as durable as this batch.
        std::vector<const ScoreRecord *> fresh;
        std::vector<uint64_t> freshhashes;
        std::vector<bool> stored(batch.size(), false);
        for (size_t k = 0; k < batch.size(); k++) {
            uint64_t h = recordhash(batch[k]->record);
            if (recent_.count(h)) {
                // A repeat of a hash stored by an earlier batch is answered true. A repeat of a
                // hash first seen in this batch is answered false here, so it takes this batch's
                // outcome through "|| ok".
                stored[k] = std::find(freshhashes.begin(), freshhashes.end(), h) == freshhashes.end();
                continue;
            }
            recent_[h] = now;
            recentorder_.emplace_back(now, h);
            fresh.push_back(&batch[k]->record);
            freshhashes.push_back(h);
        }
        std::string error;
        auto began = std::chrono::steady_clock::now();
        // When every record is a duplicate, no transaction runs and ok is true.
        bool ok = fresh.empty() || store_->store(fresh, now, &error);
        if (!fresh.empty()) {
            std::lock_guard<std::mutex> lock(mutex_);
            figures_.batches++;
            figures_.records += fresh.size();
            figures_.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
            // Picks the size bucket. For example, 10 results: 10 > 1 gives bound 4 (k 1), 10 > 4
            // gives bound 16 (k 2), and the loop stops, counting bysize[2]. Sizes above 256 end at
            // k 4.
            size_t bound = 1;
            int k = 0;
            while (k < 4 && fresh.size() > bound) {
                bound *= 4;
                k++;
            }
            figures_.bysize[k]++;
        }
        if (!ok) {
            // The same failure over and over (a full disk, a database gone) is logged once a minute.
            if (error != lasterror_ || now - lastlogged_ >= 60) {
                logline("cannot store a batch of " + std::to_string(fresh.size()) + " uploads: " + error);
                lasterror_ = error;
                lastlogged_ = now;
            }
            // Forgetting the hashes of a failed batch lets a resent copy be stored, rather than
            // acknowledged as a duplicate that was never written.
            for (uint64_t h : freshhashes)
                recent_.erase(h);
        } else if (!fresh.empty()) {
            generation_++;
        }
        for (size_t k = 0; k < batch.size(); k++) {
            // Callbacks run on the writer thread after the lock is released, so a callback may
            // call submit without deadlocking.
            batch[k]->done(stored[k] || ok);
            delete batch[k];
        }
        batch.clear();
    }
}

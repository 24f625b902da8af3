// A token bucket per address, in a table of bounded size.
#include "server/ratelimit.h"

#include <algorithm>

void RateLimit::refill(Bucket &b, std::chrono::steady_clock::time_point now)
{
    double seconds = std::chrono::duration<double>(now - b.last).count();
    if (seconds > 0)
        b.tokens = std::min(double(perminute_), b.tokens + seconds * perminute_ / 60.0);
    b.last = now;
}

// Forgets the least recently seen address that may upload now. Addresses being held back are passed
// over (and moved to the recent end, so the next search starts past them): forgetting one would give
// it a full bucket again. False when none was found among the first few looked at.
bool RateLimit::makeroom(std::chrono::steady_clock::time_point now)
{
    for (int looked = 0; looked < 64 && !seen_.empty(); looked++) {
        auto it = buckets_.find(seen_.front());
        refill(it->second, now);
        if (it->second.tokens >= 1) {
            seen_.pop_front();
            buckets_.erase(it);
            return true;
        }
        seen_.splice(seen_.end(), seen_, seen_.begin());
    }
    return false;
}

bool RateLimit::allow(const std::string &address, std::chrono::steady_clock::time_point now)
{
    if (perminute_ <= 0)
        return true;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = buckets_.find(address);
    if (it == buckets_.end()) {
        if (buckets_.size() >= max_ && !makeroom(now))
            return false;
        seen_.push_back(address);
        it = buckets_.emplace(address, Bucket{double(perminute_), now, std::prev(seen_.end())}).first;
    } else {
        refill(it->second, now);
        seen_.splice(seen_.end(), seen_, it->second.age);
    }
    Bucket &b = it->second;
    if (b.tokens < 1)
        return false;
    b.tokens -= 1;
    return true;
}

size_t RateLimit::tracked()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return buckets_.size();
}

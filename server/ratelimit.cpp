// A token bucket per address.
#include "server/ratelimit.h"

#include <algorithm>
#include <iterator>

namespace {
// Beyond this many addresses the full buckets are dropped; beyond it again, all of them.
constexpr size_t maxtracked = 100000;
} // namespace

bool RateLimit::allow(const std::string &address, std::chrono::steady_clock::time_point now)
{
    if (perminute_ <= 0)
        return true;
    double capacity = perminute_, persecond = perminute_ / 60.0;
    std::lock_guard<std::mutex> lock(mutex_);
    auto refill = [&](Bucket &b) {
        double seconds = std::chrono::duration<double>(now - b.last).count();
        if (seconds > 0)
            b.tokens = std::min(capacity, b.tokens + seconds * persecond);
        b.last = now;
    };
    if (buckets_.size() >= maxtracked) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            refill(it->second);
            it = it->second.tokens >= capacity ? buckets_.erase(it) : std::next(it);
        }
        if (buckets_.size() >= maxtracked)
            buckets_.clear();
    }
    auto [it, added] = buckets_.try_emplace(address, Bucket{capacity, now});
    Bucket &b = it->second;
    if (!added)
        refill(b);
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

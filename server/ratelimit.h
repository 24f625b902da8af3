// A per-address limit on uploads, kept in memory only.
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class RateLimit {
public:
    // Each address may upload perminute times a minute, with bursts of as many; 0 means no limit.
    explicit RateLimit(int perminute) : perminute_(perminute) {}
    // True when address may upload now (and counts the upload).
    bool allow(const std::string &address, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    // Addresses currently tracked.
    size_t tracked();

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point last;
    };
    int perminute_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

// A per-address limit on uploads, kept in memory only.
#pragma once
#include <chrono>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

// How many addresses a limit tracks by default.
constexpr size_t ratelimittracked = 100000;

class RateLimit {
public:
    // Each address may upload perminute times a minute, with bursts of as many; 0 means no limit. At
    // most tracked addresses are remembered: a new one then takes the place of the least recently seen
    // address that is not being held back, and is itself held back when every remembered one is.
    explicit RateLimit(int perminute, size_t tracked = ratelimittracked) : perminute_(perminute), max_(tracked) {}
    // True when address may upload now (and counts the upload).
    bool allow(const std::string &address, std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    // Addresses currently tracked.
    size_t tracked();

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point last;
        std::list<std::string>::iterator age; // place in seen_
    };
    void refill(Bucket &b, std::chrono::steady_clock::time_point now);
    bool makeroom(std::chrono::steady_clock::time_point now);

    int perminute_;
    size_t max_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    std::list<std::string> seen_; // least recently seen first
};

// Where the results are kept: one small interface, so that another database can stand in for SQLite.
#pragma once
#include "server/upload.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A stored result with its row id, the time it was received (Unix seconds, UTC) and whether a replay
// of the game confirmed it.
struct StoredScore {
    int64_t id = 0;
    ScoreRecord record;
    int64_t received = 0;
    bool verified = false;
};

// What became of a replay handed to verify.
enum class VerifyResult { verified, nomatch, claimed };

// A store of results. store is called from one thread at a time; the others from any thread.
class ScoreStore {
public:
    virtual ~ScoreStore() = default;
    // Stores the records in one transaction and returns only once it is durable; false (with the
    // reason in error) when nothing was stored.
    virtual bool store(const std::vector<const ScoreRecord *> &records, int64_t received, std::string *error) = 0;
    // The best limit results received at or after since, best first: higher score, then higher best
    // smash, then shorter time, then the earlier upload.
    virtual std::vector<StoredScore> top(int64_t since, int limit) = 0;
    // The newest limit results whose name contains text (all of them for an empty text), newest first.
    virtual std::vector<StoredScore> find(const std::string &text, int limit) = 0;
    // Deletes the result with this id (and its replay); false when there is none.
    virtual bool remove(int64_t id) = 0;
    // The best limit verified results received at or after since, in the order of top.
    virtual std::vector<StoredScore> topverified(int64_t, int) { return {}; }
    // Marks the newest unverified result equal to record and received at or after since as verified,
    // keeps replay with it and records the claims (texts that name the replay and its game) as taken by
    // that result: nomatch when there is no such result (a store without replays verifies nothing),
    // claimed when any of the claims was taken before (the first claim wins, for ever).
    virtual VerifyResult verify(const ScoreRecord &, int64_t, const std::string &, const std::vector<std::string> &)
    {
        return VerifyResult::nomatch;
    }
    // The replay kept with a verified result; empty when it has none.
    virtual std::string replay(int64_t) { return std::string(); }
    // Empty when the store can be read and is still the one it opened; else what is wrong. Once its
    // database has gone (deleted or replaced under it), store and verify refuse everything.
    virtual std::string health() { return std::string(); }
};

// Opens (creating or migrating) the SQLite database at path, in WAL mode with full syncs, after a
// quick check of its pages; null with the reason in error when it cannot be used (a damaged database
// is refused with a word on how to recover it).
std::unique_ptr<ScoreStore> opensqlitestore(const std::string &path, std::string *error);
// The schema version this program writes (older databases are migrated up to it).
int sqliteschemaversion();
// Copies the database at path, while servers use it, to the new file to (SQLite's online backup);
// false with the reason in error.
bool backupsqlite(const std::string &path, const std::string &to, std::string *error);

// Where the results are kept: one small interface, so that another database can stand in for SQLite.
#pragma once
#include "server/upload.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A stored result with its row id and the time it was received (Unix seconds, UTC).
struct StoredScore {
    int64_t id = 0;
    ScoreRecord record;
    int64_t received = 0;
};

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
    // Deletes the result with this id; false when there is none.
    virtual bool remove(int64_t id) = 0;
};

// Opens (creating or migrating) the SQLite database at path, in WAL mode with full syncs; null with
// the reason in error when it cannot be used.
std::unique_ptr<ScoreStore> opensqlitestore(const std::string &path, std::string *error);
// The schema version this program writes (older databases are migrated up to it).
int sqliteschemaversion();

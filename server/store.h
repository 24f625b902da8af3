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

// A replay waiting to be played again and compared with the result it claims.
struct VerifyJob {
    int64_t id = 0;
    ScoreRecord claimed;
    std::string replay;
    int64_t received = 0; // when the replay arrived (Unix seconds, UTC)
    uint64_t sender = 0;  // who sent it, as a number that is not the address (see Verifier)
    int64_t turn = 0;     // its sender's place in line: jobs are claimed lowest turn first, then oldest
    int attempts = 0;     // how often it has been claimed, this claim included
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
    // Up to limit results with ids above id, in the order of their ids (for copying a board).
    virtual std::vector<StoredScore> after(int64_t, int) { return {}; }
    // Adds a result copied from another store with its id, verified mark, replay and the replay's
    // claims; added is false when a result with that id is there already. False when it could not be
    // stored.
    virtual bool import(const StoredScore &, const std::string &, const std::vector<std::string> &, bool *added)
    {
        *added = false;
        return false;
    }
    // A count that goes up whenever any process sharing this store changes the board (for caches; a
    // store that only this process writes may leave it at 0).
    virtual uint64_t changes() { return 0; }
    // Empty when the store can be read and is still the one it opened; else what is wrong. Once its
    // database has gone (deleted or replaced under it), store and verify refuse everything.
    virtual std::string health() { return std::string(); }

    // The verification queue, shared by every process on the store. Adds a pending job; false with the
    // reason in error when it could not be stored.
    virtual bool addjob(const VerifyJob &, std::string *error)
    {
        *error = "this store keeps no jobs";
        return false;
    }
    // Claims the next job nobody holds (or whose holder's lease ran out before now) for lease seconds;
    // false when there is none.
    virtual bool claimjob(int64_t, int, VerifyJob *) { return false; }
    // Ends a claimed job. With claims (the replay re-played to its result), first does what verify
    // does with them, in the same transaction; without, the job is refused. Returns what verify
    // returns (nomatch too for a refused job, or one another worker ended first).
    virtual VerifyResult finishjob(const VerifyJob &, const std::vector<std::string> *, int64_t)
    {
        return VerifyResult::nomatch;
    }
    // Jobs waiting or being checked: all of them, or those of one sender.
    virtual int64_t pendingjobs(uint64_t = 0) { return 0; }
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

// What a copy of a board did: results copied (and how many of them with replays), and results the
// target had already.
struct CopyCounts {
    long long copied = 0, replays = 0, present = 0;
};
// Copies every result of from, with its id, verified mark and replay, into to; what to has already
// is left as it is, so a second run copies nothing twice. False with the reason in error when a
// result could not be stored.
bool copystore(ScoreStore *from, ScoreStore *to, CopyCounts *counts, std::string *error);

// Whether database names a PostgreSQL database (a postgresql:// or postgres:// connection URI)
// rather than a SQLite file.
bool ispostgresuri(const std::string &database);
// Opens (creating or migrating, once however many servers start together) the PostgreSQL database at
// the connection URI; null with the reason in error when it cannot be used. Several servers may share
// one: identical uploads within the duplicate window count once across all of them.
std::unique_ptr<ScoreStore> openpostgresstore(const std::string &uri, std::string *error);
// The PostgreSQL schema's version; it follows the SQLite schema's.
int postgresschemaversion();

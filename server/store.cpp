// The SQLite store: a results table, versioned by user_version, one connection for writing and one for
// reading, each used under its own lock.
#include "server/store.h"

#include "server/verify.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>

namespace {

// Migration k brings a database from version k to version k + 1. Only ever append to this list.
// (Entries of several lines are in parentheses, so that the compiler sees they are meant as one.)
const char *const migrations[] = {
    ("CREATE TABLE results ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  name TEXT NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  smash INTEGER NOT NULL,"
    "  time REAL NOT NULL,"
    "  date TEXT NOT NULL,"
    "  received INTEGER NOT NULL);"
    "CREATE INDEX results_rank ON results (score DESC, smash DESC, time, id);"
    "CREATE INDEX results_received ON results (received);"),
    // Results confirmed by playing their game's replay again, and those replays.
    ("ALTER TABLE results ADD COLUMN verified INTEGER NOT NULL DEFAULT 0;"
     "CREATE TABLE replays (result INTEGER PRIMARY KEY, data BLOB NOT NULL);"),
    // What each verified replay claimed: a replay verifies one result only, ever.
    "CREATE TABLE claims (claim TEXT PRIMARY KEY, result INTEGER NOT NULL);",
    // Replays waiting to be checked, kept across restarts.
    "CREATE TABLE verify_jobs ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  name TEXT NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  smash INTEGER NOT NULL,"
    "  time REAL NOT NULL,"
    "  date TEXT NOT NULL,"
    "  received INTEGER NOT NULL,"
    "  sender INTEGER NOT NULL,"
    "  turn INTEGER NOT NULL,"
    "  replay BLOB NOT NULL,"
    "  leased_until INTEGER NOT NULL DEFAULT 0,"
    "  attempts INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX verify_jobs_next ON verify_jobs (turn, id);"
    "CREATE INDEX verify_jobs_sender ON verify_jobs (sender);",
};
// Counts the entries of migrations, so appending one raises the version a database is brought to;
// with the four entries above it is 4, and migrate runs migrations[k] for each k from the stored
// user_version up to 3.
constexpr int schemaversion = int(sizeof migrations / sizeof migrations[0]);

// Selects the eight columns in the order readrows reads them: id at 0, the record from 1 to 5,
// received at 6 and verified at 7. The trailing space lets a WHERE clause be appended directly.
const char *const columns = "SELECT id, name, score, smash, time, date, received, verified FROM results ";

// A prepared statement, finalised when it goes.
struct Statement {
    // Stays null when preparing fails; callers test it before stepping, and sqlite3_finalize
    // accepts null, so the destructor needs no test.
    sqlite3_stmt *s = nullptr;
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    // Copying is deleted so that exactly one owner finalises the handle.
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
};

// Binds a result's name, score, smash, time and date to five parameters from first on.
void bindrecord(sqlite3_stmt *s, int first, const ScoreRecord &r)
{
    // SQLITE_STATIC makes SQLite read the strings in place, so r must stay alive and unchanged
    // until the statement has been stepped; each caller steps before r goes out of scope.
    sqlite3_bind_text(s, first, r.name.data(), int(r.name.size()), SQLITE_STATIC);
    sqlite3_bind_int64(s, first + 1, r.score);
    sqlite3_bind_int64(s, first + 2, r.smash);
    sqlite3_bind_double(s, first + 3, r.time);
    sqlite3_bind_text(s, first + 4, r.date.data(), int(r.date.size()), SQLITE_STATIC);
}

// Reads a result's name, score, smash, time and date from five columns from first on.
ScoreRecord readrecord(sqlite3_stmt *s, int first)
{
    // A NULL column gives back a null pointer; that reads as an empty string, not a crash.
    ScoreRecord r;
    const unsigned char *name = sqlite3_column_text(s, first);
    r.name = name ? std::string(reinterpret_cast<const char *>(name), size_t(sqlite3_column_bytes(s, first))) : "";
    // Score and smash are stored as 64-bit integers and narrowed back to the record's unsigned
    // 32-bit fields.
    r.score = uint32_t(sqlite3_column_int64(s, first + 1));
    r.smash = uint32_t(sqlite3_column_int64(s, first + 2));
    r.time = sqlite3_column_double(s, first + 3);
    const unsigned char *date = sqlite3_column_text(s, first + 4);
    r.date = date ? std::string(reinterpret_cast<const char *>(date), size_t(sqlite3_column_bytes(s, first + 4))) : "";
    return r;
}

// Returns an empty vector when s is null, so a query that failed to prepare reads as no rows.
std::vector<StoredScore> readrows(sqlite3_stmt *s)
{
    std::vector<StoredScore> rows;
    while (s && sqlite3_step(s) == SQLITE_ROW) {
        StoredScore r;
        r.id = sqlite3_column_int64(s, 0);
        r.record = readrecord(s, 1);
        r.received = sqlite3_column_int64(s, 6);
        r.verified = sqlite3_column_int(s, 7) != 0;
        rows.push_back(std::move(r));
    }
    return rows;
}

// A null error is allowed, for cleanup calls such as ROLLBACK whose failure nobody reports.
// SQLite's own message is preferred over the connection's last error, and is freed either way.
bool exec(sqlite3 *db, const char *sql, std::string *error)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    if (error)
        *error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// SQLITE_OPEN_NOMUTEX drops SQLite's per-connection locking, so each connection must be used by
// one thread at a time; the store's writelock_ and readlock_ provide that.
sqlite3 *openconnection(const std::string &path, int flags, std::string *error)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        *error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    // For up to 5000 ms a locked database is retried rather than reported busy at once.
    sqlite3_busy_timeout(db, 5000);
    if ((flags & SQLITE_OPEN_READWRITE) && !exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", error)) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// The claims of the replays verified before claims were kept, so that those replays too verify
// nothing else from now on.
bool claimoldreplays(sqlite3 *db, std::string *error)
{
    // Pairs each kept replay with its result's score and smash, which replayclaims needs besides
    // the replay itself.
    Statement s(db, "SELECT result, data, score, smash FROM replays JOIN results ON results.id = replays.result");
    Statement insert(db, "INSERT OR IGNORE INTO claims (claim, result) VALUES (?, ?)");
    if (!s.s || !insert.s) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    while (sqlite3_step(s.s) == SQLITE_ROW) {
        const void *data = sqlite3_column_blob(s.s, 1);
        // Copies the blob, because the column's memory is only valid until the next step of s.
        std::string bytes = data ? std::string(static_cast<const char *>(data), size_t(sqlite3_column_bytes(s.s, 1))) : "";
        Replay replay;
        // A replay that no longer decodes is skipped rather than failing the migration; it simply
        // records no claims.
        if (!decodereplay(bytes.data(), bytes.size(), &replay))
            continue;
        // The claim is bound as TRANSIENT because c dies with the temporary vector. INSERT OR
        // IGNORE keeps the first result that claimed a string when two old replays make the same
        // claim.
        for (const std::string &c : replayclaims(bytes, replay, uint32_t(sqlite3_column_int64(s.s, 2)),
                                                 uint32_t(sqlite3_column_int64(s.s, 3)))) {
            sqlite3_bind_text(insert.s, 1, c.data(), int(c.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert.s, 2, sqlite3_column_int64(s.s, 0));
            if (sqlite3_step(insert.s) != SQLITE_DONE) {
                *error = sqlite3_errmsg(db);
                return false;
            }
            // Reset so the same prepared insert can be bound and stepped again for the next claim.
            sqlite3_reset(insert.s);
        }
    }
    return true;
}

// Brings the database up to schemaversion in one transaction.
bool migrate(sqlite3 *db, std::string *error)
{
    // IMMEDIATE takes the write lock before user_version is read, so two processes opening the
    // same file cannot both migrate from the same version.
    if (!exec(db, "BEGIN IMMEDIATE", error))
        return false;
    int version = -1;
    {
        Statement s(db, "PRAGMA user_version");
        if (s.s && sqlite3_step(s.s) == SQLITE_ROW)
            version = sqlite3_column_int(s.s, 0);
    }
    bool ok = version >= 0;
    if (!ok)
        *error = "cannot read the schema version";
    else if (version > schemaversion) {
        *error = "the database was written by a newer release (schema " + std::to_string(version) + ")";
        ok = false;
    }
    // Example: a database at version 2 runs migrations[2] (claims) and migrations[3]
    // (verify_jobs), then claimoldreplays fills claims, and user_version becomes 4. A new empty
    // file starts at 0 and runs all four.
    for (int k = version; ok && k < schemaversion; k++)
        ok = exec(db, migrations[k], error);
    // Version 3 began keeping claims; a database with replays from before gets theirs.
    if (ok && version >= 2 && version < 3)
        ok = claimoldreplays(db, error);
    // An up-to-date database writes nothing here; the transaction is still committed, which only
    // releases the lock.
    if (ok && version < schemaversion)
        ok = exec(db, ("PRAGMA user_version=" + std::to_string(schemaversion)).c_str(), error);
    if (ok)
        return exec(db, "COMMIT", error);
    // Any failing step undoes every migration run so far, leaving the file at its old version.
    exec(db, "ROLLBACK", nullptr);
    return false;
}

// PRAGMA quick_check: empty when the pages hold together, else its first complaints.
std::string quickcheck(sqlite3 *db)
{
    // The argument limits the check to its first five complaints; a sound database answers with
    // one row, "ok".
    Statement s(db, "PRAGMA quick_check(5)");
    if (!s.s)
        return sqlite3_errmsg(db);
    std::string found;
    int rc;
    while ((rc = sqlite3_step(s.s)) == SQLITE_ROW) {
        const unsigned char *text = sqlite3_column_text(s.s, 0);
        std::string line = text ? reinterpret_cast<const char *>(text) : "";
        if (line != "ok")
            found += (found.empty() ? "" : "; ") + line;
    }
    // An error that stopped the check before it found anything is itself reported, so a failed
    // check never reads as an empty, sound result.
    if (rc != SQLITE_DONE && found.empty())
        found = sqlite3_errmsg(db);
    return found;
}

// The file's identity, to notice when the path names another file (or none) later.
bool identity(const std::string &path, dev_t *device, ino_t *inode)
{
    // stat follows the path as it is now; device and inode together tell one file from another,
    // even after the path is re-created under the same name.
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    *device = st.st_dev;
    *inode = st.st_ino;
    return true;
}

// Keeps two connections to the same file: writer_ for every change and for claiming jobs, reader_
// for the queries. Each is guarded by its own mutex, so reads are not held up by a write that is
// in progress.
class SqliteStore : public ScoreStore {
public:
    SqliteStore(sqlite3 *writer, sqlite3 *reader, std::string path) : writer_(writer), reader_(reader), path_(std::move(path))
    {
        // Records the file's identity once, right after opening, as the reference that stillthere
        // compares against.
        identity(path_, &device_, &inode_);
    }
    ~SqliteStore() override
    {
        sqlite3_close(reader_);
        sqlite3_close(writer_);
    }

    bool store(const std::vector<const ScoreRecord *> &records, int64_t received, std::string *error) override
    {
        // The lock is taken before the empty check, but an empty batch returns true without
        // touching the database or the file check.
        std::lock_guard<std::mutex> lock(writelock_);
        if (records.empty())
            return true;
        if (!stillthere(error))
            return false;
        if (!exec(writer_, "BEGIN IMMEDIATE", error))
            return false;
        // All records of one call share received and go in one transaction, so either the whole
        // batch is stored or none of it is.
        Statement s(writer_, "INSERT INTO results (name, score, smash, time, date, received) VALUES (?, ?, ?, ?, ?, ?)");
        bool ok = s.s != nullptr;
        for (size_t k = 0; ok && k < records.size(); k++) {
            bindrecord(s.s, 1, *records[k]);
            sqlite3_bind_int64(s.s, 6, received);
            ok = sqlite3_step(s.s) == SQLITE_DONE;
            sqlite3_reset(s.s);
        }
        if (!ok && error)
            *error = sqlite3_errmsg(writer_);
        if (ok && exec(writer_, "COMMIT", error))
            return true;
        exec(writer_, "ROLLBACK", nullptr);
        return false;
    }

    std::vector<StoredScore> top(int64_t since, int limit) override
    {
        std::lock_guard<std::mutex> lock(readlock_);
        // The ORDER BY matches the results_rank index: a higher score wins, then a higher smash,
        // then the lower time, then the earlier id. For two results with score 500 and smash 3,
        // the one with time 41.2 ranks above the one with 47.0.
        Statement s(reader_, (std::string(columns) +
                              "WHERE received >= ? ORDER BY score DESC, smash DESC, time, id LIMIT ?").c_str());
        sqlite3_bind_int64(s.s, 1, since);
        sqlite3_bind_int(s.s, 2, limit);
        return readrows(s.s);
    }

    std::vector<StoredScore> find(const std::string &text, int limit) override
    {
        std::lock_guard<std::mutex> lock(readlock_);
        // instr matches the text anywhere in the name; the newest results (highest id) come first.
        Statement s(reader_, (std::string(columns) + "WHERE instr(name, ?) > 0 ORDER BY id DESC LIMIT ?").c_str());
        sqlite3_bind_text(s.s, 1, text.data(), int(text.size()), SQLITE_STATIC);
        sqlite3_bind_int(s.s, 2, limit);
        return readrows(s.s);
    }

    std::vector<StoredScore> after(int64_t id, int limit) override
    {
        std::lock_guard<std::mutex> lock(readlock_);
        // Ids ascend, so passing the last id seen pages through the whole table; copystore reads
        // it this way.
        Statement s(reader_, (std::string(columns) + "WHERE id > ? ORDER BY id LIMIT ?").c_str());
        sqlite3_bind_int64(s.s, 1, id);
        sqlite3_bind_int(s.s, 2, limit);
        return readrows(s.s);
    }

    bool remove(int64_t id) override
    {
        std::lock_guard<std::mutex> lock(writelock_);
        if (!exec(writer_, "BEGIN IMMEDIATE", nullptr))
            return false;
        Statement s(writer_, "DELETE FROM results WHERE id = ?");
        sqlite3_bind_int64(s.s, 1, id);
        // found is true only when exactly one result went. Its replay is deleted in the same
        // transaction, but its claims stay, so that replay still cannot verify any other result.
        bool found = s.s && sqlite3_step(s.s) == SQLITE_DONE && sqlite3_changes(writer_) == 1;
        Statement r(writer_, "DELETE FROM replays WHERE result = ?");
        sqlite3_bind_int64(r.s, 1, id);
        bool ok = r.s && sqlite3_step(r.s) == SQLITE_DONE;
        // The return is whether a result existed; a missing id still commits, and the commit
        // changes nothing.
        if (ok && exec(writer_, "COMMIT", nullptr))
            return found;
        exec(writer_, "ROLLBACK", nullptr);
        return false;
    }

    std::vector<StoredScore> topverified(int64_t since, int limit) override
    {
        std::lock_guard<std::mutex> lock(readlock_);
        // Same order as top, limited to results a replay has confirmed.
        Statement s(reader_, (std::string(columns) + "WHERE received >= ? AND verified = 1 "
                                                     "ORDER BY score DESC, smash DESC, time, id LIMIT ?").c_str());
        sqlite3_bind_int64(s.s, 1, since);
        sqlite3_bind_int(s.s, 2, limit);
        return readrows(s.s);
    }

    VerifyResult verify(const ScoreRecord &r, int64_t since, const std::string &replay,
                        const std::vector<std::string> &claims) override
    {
        std::lock_guard<std::mutex> lock(writelock_);
        // When the file is gone or the lock cannot be had, the answer is nomatch; nothing is
        // written.
        if (!stillthere(nullptr) || !exec(writer_, "BEGIN IMMEDIATE", nullptr))
            return VerifyResult::nomatch;
        VerifyResult result = markverified(r, since, replay, claims);
        if (result == VerifyResult::verified && exec(writer_, "COMMIT", nullptr))
            return result;
        exec(writer_, "ROLLBACK", nullptr);
        // Only verified is committed. claimed is still passed on after the rollback, so the caller
        // can tell a replay that was used before from one that matched no result.
        return result == VerifyResult::claimed ? result : VerifyResult::nomatch;
    }

    bool addjob(const VerifyJob &job, std::string *error) override
    {
        std::lock_guard<std::mutex> lock(writelock_);
        if (!stillthere(error))
            return false;
        Statement s(writer_, "INSERT INTO verify_jobs (name, score, smash, time, date, received, sender, turn, replay) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        bindrecord(s.s, 1, job.claimed);
        sqlite3_bind_int64(s.s, 6, job.received);
        sqlite3_bind_int64(s.s, 7, int64_t(job.sender));
        sqlite3_bind_int64(s.s, 8, job.turn);
        // The blob is bound STATIC from job.replay, which outlives the step. Jobs start with
        // leased_until 0, so they can be claimed at once.
        sqlite3_bind_blob(s.s, 9, job.replay.data(), int(job.replay.size()), SQLITE_STATIC);
        if (s.s && sqlite3_step(s.s) == SQLITE_DONE)
            return true;
        *error = sqlite3_errmsg(writer_);
        return false;
    }

    bool claimjob(int64_t now, int lease, VerifyJob *job) override
    {
        std::lock_guard<std::mutex> lock(writelock_);
        // Picks the job with the lowest turn, then the lowest id, among those whose lease has run
        // out, and leases it in the same statement. Example: now 1000 with lease 60 sets
        // leased_until to 1060; a claim at 1030 skips the job, while one at 1060 takes it again
        // with attempts 2.
        Statement s(writer_, "UPDATE verify_jobs SET leased_until = ?, attempts = attempts + 1 WHERE id = "
                             "(SELECT id FROM verify_jobs WHERE leased_until <= ? ORDER BY turn, id LIMIT 1) "
                             "RETURNING id, name, score, smash, time, date, received, sender, turn, replay, attempts");
        // The statement is prepared before the check, but nothing is bound or stepped while the
        // file is gone.
        if (!stillthere(nullptr))
            return false;
        sqlite3_bind_int64(s.s, 1, now + lease);
        sqlite3_bind_int64(s.s, 2, now);
        if (!s.s || sqlite3_step(s.s) != SQLITE_ROW)
            return false;
        job->id = sqlite3_column_int64(s.s, 0);
        job->claimed = readrecord(s.s, 1);
        job->received = sqlite3_column_int64(s.s, 6);
        job->sender = uint64_t(sqlite3_column_int64(s.s, 7));
        job->turn = sqlite3_column_int64(s.s, 8);
        const void *data = sqlite3_column_blob(s.s, 9);
        // A null blob pointer happens for an empty replay, and then the size is 0, so assigning
        // from "" yields an empty string.
        job->replay.assign(data ? static_cast<const char *>(data) : "", size_t(sqlite3_column_bytes(s.s, 9)));
        job->attempts = sqlite3_column_int(s.s, 10);
        // Steps the statement to its end so the UPDATE completes; the subquery's LIMIT 1 means no
        // further row is expected.
        while (sqlite3_step(s.s) == SQLITE_ROW) {
        }
        return true;
    }

    VerifyResult finishjob(const VerifyJob &job, const std::vector<std::string> *claims, int64_t since) override
    {
        std::lock_guard<std::mutex> lock(writelock_);
        if (!stillthere(nullptr) || !exec(writer_, "BEGIN IMMEDIATE", nullptr))
            return VerifyResult::nomatch;
        Statement d(writer_, "DELETE FROM verify_jobs WHERE id = ?");
        sqlite3_bind_int64(d.s, 1, job.id);
        // ended is false when the job's row is already gone, for example when another worker
        // finished it after its lease ran out; then nothing is marked and nomatch is returned.
        bool ended = d.s && sqlite3_step(d.s) == SQLITE_DONE && sqlite3_changes(writer_) == 1;
        VerifyResult result = VerifyResult::nomatch;
        // Null claims end the job without trying to mark a result.
        if (ended && claims) {
            // A result that cannot be marked still ends the job, without a mark.
            exec(writer_, "SAVEPOINT mark", nullptr);
            result = markverified(job.claimed, since, job.replay, *claims);
            exec(writer_, result == VerifyResult::verified ? "RELEASE mark" : "ROLLBACK TO mark", nullptr);
        }
        if (ended && exec(writer_, "COMMIT", nullptr))
            return result;
        exec(writer_, "ROLLBACK", nullptr);
        return VerifyResult::nomatch;
    }

    int64_t pendingjobs(uint64_t sender) override
    {
        std::lock_guard<std::mutex> lock(readlock_);
        // A sender of 0 counts the jobs of every sender.
        Statement s(reader_, sender ? "SELECT count(*) FROM verify_jobs WHERE sender = ?"
                                    : "SELECT count(*) FROM verify_jobs");
        if (sender)
            sqlite3_bind_int64(s.s, 1, int64_t(sender));
        return s.s && sqlite3_step(s.s) == SQLITE_ROW ? sqlite3_column_int64(s.s, 0) : 0;
    }

    std::string replay(int64_t id) override
    {
        std::lock_guard<std::mutex> lock(readlock_);
        // The join with verified = 1 means only replays of confirmed results are given out; any
        // other id, or one with no replay, gives an empty string.
        Statement s(reader_, "SELECT data FROM replays JOIN results ON results.id = replays.result "
                             "WHERE result = ? AND verified = 1");
        sqlite3_bind_int64(s.s, 1, id);
        if (!s.s || sqlite3_step(s.s) != SQLITE_ROW)
            return std::string();
        const void *data = sqlite3_column_blob(s.s, 0);
        int size = sqlite3_column_bytes(s.s, 0);
        return data ? std::string(static_cast<const char *>(data), size_t(size)) : std::string();
    }

    bool import(const StoredScore &row, const std::string &replay, const std::vector<std::string> &claims,
                bool *added) override
    {
        std::lock_guard<std::mutex> lock(writelock_);
        *added = false;
        if (!exec(writer_, "BEGIN IMMEDIATE", nullptr))
            return false;
        // The row keeps its own id. An id that already exists is ignored, which leaves added false
        // and the call still successful, so repeated copies skip rows already present.
        Statement s(writer_, "INSERT OR IGNORE INTO results (id, name, score, smash, time, date, received, verified) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite3_bind_int64(s.s, 1, row.id);
        bindrecord(s.s, 2, row.record);
        sqlite3_bind_int64(s.s, 7, row.received);
        sqlite3_bind_int(s.s, 8, row.verified ? 1 : 0);
        bool ok = s.s && sqlite3_step(s.s) == SQLITE_DONE;
        *added = ok && sqlite3_changes(writer_) == 1;
        // The replay and claims go in only with a newly added row, so a row already present keeps
        // what it had.
        if (ok && *added && !replay.empty()) {
            Statement k(writer_, "INSERT OR IGNORE INTO replays (result, data) VALUES (?, ?)");
            sqlite3_bind_int64(k.s, 1, row.id);
            sqlite3_bind_blob(k.s, 2, replay.data(), int(replay.size()), SQLITE_STATIC);
            ok = k.s && sqlite3_step(k.s) == SQLITE_DONE;
        }
        for (size_t n = 0; ok && *added && n < claims.size(); n++) {
            Statement c(writer_, "INSERT OR IGNORE INTO claims (claim, result) VALUES (?, ?)");
            sqlite3_bind_text(c.s, 1, claims[n].data(), int(claims[n].size()), SQLITE_STATIC);
            sqlite3_bind_int64(c.s, 2, row.id);
            ok = c.s && sqlite3_step(c.s) == SQLITE_DONE;
        }
        if (ok && exec(writer_, "COMMIT", nullptr))
            return true;
        exec(writer_, "ROLLBACK", nullptr);
        *added = false;
        return false;
    }

    std::string health() override
    {
        std::string why;
        // Runs without either lock. gone_ is atomic so that this check can run alongside a writer
        // calling stillthere under writelock_.
        if (!stillthere(&why))
            return why;
        std::lock_guard<std::mutex> lock(readlock_);
        // Reads at most one row, which proves the reader can still reach the table without
        // scanning it.
        Statement s(reader_, "SELECT count(*) FROM (SELECT 1 FROM results LIMIT 1)");
        if (!s.s || sqlite3_step(s.s) != SQLITE_ROW)
            return std::string("cannot read the database: ") + sqlite3_errmsg(reader_);
        return std::string();
    }

private:
    // Inside a transaction on the writer: unless one of claims was taken before, marks the newest
    // unverified result equal to r received at or after since as verified, keeps replay with it and
    // records the claims as taken by it. The caller rolls back unless it gives verified.
    VerifyResult markverified(const ScoreRecord &r, int64_t since, const std::string &replay,
                              const std::vector<std::string> &claims)
    {
        // Any claim recorded before stops the whole mark, before any result is looked at.
        for (const std::string &c : claims) {
            Statement s(writer_, "SELECT 1 FROM claims WHERE claim = ?");
            sqlite3_bind_text(s.s, 1, c.data(), int(c.size()), SQLITE_STATIC);
            if (s.s && sqlite3_step(s.s) == SQLITE_ROW)
                return VerifyResult::claimed;
        }
        int64_t id = 0;
        {
            // All five record fields must match exactly, the time compared as a REAL; the newest
            // matching unverified result is taken, so one replay marks one of several equal
            // uploads.
            Statement s(writer_, "SELECT id FROM results WHERE name = ? AND score = ? AND smash = ? AND time = ? "
                                 "AND date = ? AND received >= ? AND verified = 0 ORDER BY id DESC LIMIT 1");
            bindrecord(s.s, 1, r);
            sqlite3_bind_int64(s.s, 6, since);
            if (s.s && sqlite3_step(s.s) == SQLITE_ROW)
                id = sqlite3_column_int64(s.s, 0);
        }
        // Ids from AUTOINCREMENT start at 1, so 0 here means no row matched.
        if (id == 0)
            return VerifyResult::nomatch;
        Statement u(writer_, "UPDATE results SET verified = 1 WHERE id = ?");
        sqlite3_bind_int64(u.s, 1, id);
        bool ok = u.s && sqlite3_step(u.s) == SQLITE_DONE;
        // REPLACE overwrites any replay already kept under this result id.
        Statement k(writer_, "INSERT OR REPLACE INTO replays (result, data) VALUES (?, ?)");
        sqlite3_bind_int64(k.s, 1, id);
        sqlite3_bind_blob(k.s, 2, replay.data(), int(replay.size()), SQLITE_STATIC);
        ok = ok && k.s && sqlite3_step(k.s) == SQLITE_DONE;
        for (size_t n = 0; ok && n < claims.size(); n++) {
            Statement c(writer_, "INSERT INTO claims (claim, result) VALUES (?, ?)");
            sqlite3_bind_text(c.s, 1, claims[n].data(), int(claims[n].size()), SQLITE_STATIC);
            sqlite3_bind_int64(c.s, 2, id);
            ok = c.s && sqlite3_step(c.s) == SQLITE_DONE;
        }
        // Any failed step gives nomatch, and the caller then rolls back the verified flag and the
        // replay written above.
        return ok ? VerifyResult::verified : VerifyResult::nomatch;
    }

    // False (with why) once the path no longer names the file opened: SQLite would go on writing into
    // a file nobody can reach any more, and every acknowledged result would be lost at the next start.
    bool stillthere(std::string *why)
    {
        // The file's identity is compared with the one recorded at opening; once it differs or the
        // path is missing, gone_ is set and never cleared, so every later call also fails.
        dev_t device;
        ino_t inode;
        if (!gone_ && !(identity(path_, &device, &inode) && device == device_ && inode == inode_))
            gone_ = true;
        if (gone_ && why)
            *why = "the database " + path_ + " was deleted or replaced while the server used it; nothing more is "
                   "stored until the server is restarted (its last results are in the file it had open: copy "
                   "them from /proc/<pid>/fd before stopping it)";
        return !gone_;
    }

    std::mutex writelock_, readlock_;
    sqlite3 *writer_;
    sqlite3 *reader_;
    std::string path_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    // Atomic because health reads and sets it without holding writelock_.
    std::atomic<bool> gone_{false};
};

} // namespace

// The version a database opened by opensqlitestore ends at: one per entry of migrations.
int sqliteschemaversion()
{
    return schemaversion;
}

std::unique_ptr<ScoreStore> opensqlitestore(const std::string &path, std::string *error)
{
    // The writer opens first and may create the file; the check and the migration run on it before
    // the reader exists, so the reader always finds the current tables.
    sqlite3 *writer = openconnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (!writer)
        return nullptr;
    // The check runs before migrate, so a damaged file is never written to.
    std::string damage = quickcheck(writer);
    if (!damage.empty()) {
        *error = "the database is damaged (" + damage + "). Stop here and keep the file with its -wal beside "
                 "it; then restore a copy made by `tessary-server backup`, or save what can be read with "
                 "`sqlite3 " + path + " .recover | sqlite3 NEW.sqlite` and start on NEW.sqlite";
        sqlite3_close(writer);
        return nullptr;
    }
    if (!migrate(writer, error)) {
        sqlite3_close(writer);
        return nullptr;
    }
    sqlite3 *reader = openconnection(path, SQLITE_OPEN_READONLY, error);
    if (!reader) {
        sqlite3_close(writer);
        return nullptr;
    }
    return std::make_unique<SqliteStore>(writer, reader, path);
}

bool backupsqlite(const std::string &path, const std::string &to, std::string *error)
{
    // The source is opened read-only through openconnection, so a busy server's lock is waited on
    // for up to five seconds at each step.
    sqlite3 *from = openconnection(path, SQLITE_OPEN_READONLY, error);
    if (!from)
        return false;
    sqlite3 *copy = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(to.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        *error = copy ? sqlite3_errmsg(copy) : "out of memory";
    } else if (sqlite3_backup *b = sqlite3_backup_init(copy, "main", from, "main")) {
        // A few hundred pages at a time, so that the server's writes are held up only briefly.
        int rc;
        // Copies 256 pages per step and sleeps 5 ms between steps. OK, BUSY and LOCKED mean go on;
        // DONE ends the copy, and any other code is an error.
        while ((rc = sqlite3_backup_step(b, 256)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(5);
        // Finishing releases the backup even after an error; the result rests on the last step's
        // code.
        sqlite3_backup_finish(b);
        ok = rc == SQLITE_DONE;
        if (!ok)
            *error = sqlite3_errmsg(copy);
    } else {
        *error = sqlite3_errmsg(copy);
    }
    sqlite3_close(copy);
    sqlite3_close(from);
    return ok;
}

bool copystore(ScoreStore *from, ScoreStore *to, CopyCounts *counts, std::string *error)
{
    // Pages through the source by id, 1000 rows at a time, starting from every id above 0; it ends
    // when a page comes back empty.
    for (int64_t last = 0;;) {
        std::vector<StoredScore> rows = from->after(last, 1000);
        if (rows.empty())
            return true;
        for (const StoredScore &row : rows) {
            // Only verified results can have a replay to copy; replay() gives an empty string for
            // the rest.
            std::string replay = row.verified ? from->replay(row.id) : std::string();
            // What the replay claims goes along, so that it verifies nothing else on the new board.
            std::vector<std::string> claims;
            Replay decoded;
            // Claims are recomputed from the replay and the row's own score and smash; a replay
            // that does not decode is copied without claims.
            if (!replay.empty() && decodereplay(replay.data(), replay.size(), &decoded))
                claims = replayclaims(replay, decoded, row.record.score, row.record.smash);
            bool added = false;
            if (!to->import(row, replay, claims, &added)) {
                *error = "cannot copy result " + std::to_string(row.id);
                return false;
            }
            // A row already present in the target counts as present and brings no replay; replays
            // are counted only with rows newly copied.
            counts->copied += added;
            counts->present += !added;
            counts->replays += added && !replay.empty();
            // The rows come in ascending id, so the last row's id is where the next page begins.
            last = row.id;
        }
    }
}

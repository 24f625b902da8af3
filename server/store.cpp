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
};
constexpr int schemaversion = int(sizeof migrations / sizeof migrations[0]);

const char *const columns = "SELECT id, name, score, smash, time, date, received, verified FROM results ";

// A prepared statement, finalised when it goes.
struct Statement {
    sqlite3_stmt *s = nullptr;
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
};

std::vector<StoredScore> readrows(sqlite3_stmt *s)
{
    std::vector<StoredScore> rows;
    while (s && sqlite3_step(s) == SQLITE_ROW) {
        StoredScore r;
        r.id = sqlite3_column_int64(s, 0);
        const unsigned char *name = sqlite3_column_text(s, 1);
        r.record.name = name ? reinterpret_cast<const char *>(name) : "";
        r.record.score = uint32_t(sqlite3_column_int64(s, 2));
        r.record.smash = uint32_t(sqlite3_column_int64(s, 3));
        r.record.time = sqlite3_column_double(s, 4);
        const unsigned char *date = sqlite3_column_text(s, 5);
        r.record.date = date ? reinterpret_cast<const char *>(date) : "";
        r.received = sqlite3_column_int64(s, 6);
        r.verified = sqlite3_column_int(s, 7) != 0;
        rows.push_back(std::move(r));
    }
    return rows;
}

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

sqlite3 *openconnection(const std::string &path, int flags, std::string *error)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        *error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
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
    Statement s(db, "SELECT result, data, score, smash FROM replays JOIN results ON results.id = replays.result");
    Statement insert(db, "INSERT OR IGNORE INTO claims (claim, result) VALUES (?, ?)");
    if (!s.s || !insert.s) {
        *error = sqlite3_errmsg(db);
        return false;
    }
    while (sqlite3_step(s.s) == SQLITE_ROW) {
        const void *data = sqlite3_column_blob(s.s, 1);
        std::string bytes = data ? std::string(static_cast<const char *>(data), size_t(sqlite3_column_bytes(s.s, 1))) : "";
        Replay replay;
        if (!decodereplay(bytes.data(), bytes.size(), &replay))
            continue;
        for (const std::string &c : replayclaims(bytes, replay, uint32_t(sqlite3_column_int64(s.s, 2)),
                                                 uint32_t(sqlite3_column_int64(s.s, 3)))) {
            sqlite3_bind_text(insert.s, 1, c.data(), int(c.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert.s, 2, sqlite3_column_int64(s.s, 0));
            if (sqlite3_step(insert.s) != SQLITE_DONE) {
                *error = sqlite3_errmsg(db);
                return false;
            }
            sqlite3_reset(insert.s);
        }
    }
    return true;
}

// Brings the database up to schemaversion in one transaction.
bool migrate(sqlite3 *db, std::string *error)
{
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
    for (int k = version; ok && k < schemaversion; k++)
        ok = exec(db, migrations[k], error);
    // Version 3 began keeping claims; a database with replays from before gets theirs.
    if (ok && version >= 2 && version < 3)
        ok = claimoldreplays(db, error);
    if (ok && version < schemaversion)
        ok = exec(db, ("PRAGMA user_version=" + std::to_string(schemaversion)).c_str(), error);
    if (ok)
        return exec(db, "COMMIT", error);
    exec(db, "ROLLBACK", nullptr);
    return false;
}

// PRAGMA quick_check: empty when the pages hold together, else its first complaints.
std::string quickcheck(sqlite3 *db)
{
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
    if (rc != SQLITE_DONE && found.empty())
        found = sqlite3_errmsg(db);
    return found;
}

// The file's identity, to notice when the path names another file (or none) later.
bool identity(const std::string &path, dev_t *device, ino_t *inode)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    *device = st.st_dev;
    *inode = st.st_ino;
    return true;
}

class SqliteStore : public ScoreStore {
public:
    SqliteStore(sqlite3 *writer, sqlite3 *reader, std::string path) : writer_(writer), reader_(reader), path_(std::move(path))
    {
        identity(path_, &device_, &inode_);
    }
    ~SqliteStore() override
    {
        sqlite3_close(reader_);
        sqlite3_close(writer_);
    }

    bool store(const std::vector<const ScoreRecord *> &records, int64_t received, std::string *error) override
    {
        std::lock_guard<std::mutex> lock(writelock_);
        if (records.empty())
            return true;
        if (!stillthere(error))
            return false;
        if (!exec(writer_, "BEGIN IMMEDIATE", error))
            return false;
        Statement s(writer_, "INSERT INTO results (name, score, smash, time, date, received) VALUES (?, ?, ?, ?, ?, ?)");
        bool ok = s.s != nullptr;
        for (size_t k = 0; ok && k < records.size(); k++) {
            const ScoreRecord &r = *records[k];
            sqlite3_bind_text(s.s, 1, r.name.data(), int(r.name.size()), SQLITE_STATIC);
            sqlite3_bind_int64(s.s, 2, r.score);
            sqlite3_bind_int64(s.s, 3, r.smash);
            sqlite3_bind_double(s.s, 4, r.time);
            sqlite3_bind_text(s.s, 5, r.date.data(), int(r.date.size()), SQLITE_STATIC);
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
        Statement s(reader_, (std::string(columns) +
                              "WHERE received >= ? ORDER BY score DESC, smash DESC, time, id LIMIT ?").c_str());
        sqlite3_bind_int64(s.s, 1, since);
        sqlite3_bind_int(s.s, 2, limit);
        return readrows(s.s);
    }

    std::vector<StoredScore> find(const std::string &text, int limit) override
    {
        std::lock_guard<std::mutex> lock(readlock_);
        Statement s(reader_, (std::string(columns) + "WHERE instr(name, ?) > 0 ORDER BY id DESC LIMIT ?").c_str());
        sqlite3_bind_text(s.s, 1, text.data(), int(text.size()), SQLITE_STATIC);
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
        bool found = s.s && sqlite3_step(s.s) == SQLITE_DONE && sqlite3_changes(writer_) == 1;
        Statement r(writer_, "DELETE FROM replays WHERE result = ?");
        sqlite3_bind_int64(r.s, 1, id);
        bool ok = r.s && sqlite3_step(r.s) == SQLITE_DONE;
        if (ok && exec(writer_, "COMMIT", nullptr))
            return found;
        exec(writer_, "ROLLBACK", nullptr);
        return false;
    }

    std::vector<StoredScore> topverified(int64_t since, int limit) override
    {
        std::lock_guard<std::mutex> lock(readlock_);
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
        if (!stillthere(nullptr) || !exec(writer_, "BEGIN IMMEDIATE", nullptr))
            return VerifyResult::nomatch;
        bool taken = false;
        for (const std::string &c : claims) {
            Statement s(writer_, "SELECT 1 FROM claims WHERE claim = ?");
            sqlite3_bind_text(s.s, 1, c.data(), int(c.size()), SQLITE_STATIC);
            taken = taken || (s.s && sqlite3_step(s.s) == SQLITE_ROW);
        }
        if (taken) {
            exec(writer_, "ROLLBACK", nullptr);
            return VerifyResult::claimed;
        }
        int64_t id = 0;
        {
            Statement s(writer_, "SELECT id FROM results WHERE name = ? AND score = ? AND smash = ? AND time = ? "
                                 "AND date = ? AND received >= ? AND verified = 0 ORDER BY id DESC LIMIT 1");
            sqlite3_bind_text(s.s, 1, r.name.data(), int(r.name.size()), SQLITE_STATIC);
            sqlite3_bind_int64(s.s, 2, r.score);
            sqlite3_bind_int64(s.s, 3, r.smash);
            sqlite3_bind_double(s.s, 4, r.time);
            sqlite3_bind_text(s.s, 5, r.date.data(), int(r.date.size()), SQLITE_STATIC);
            sqlite3_bind_int64(s.s, 6, since);
            if (s.s && sqlite3_step(s.s) == SQLITE_ROW)
                id = sqlite3_column_int64(s.s, 0);
        }
        bool ok = id != 0;
        if (ok) {
            Statement u(writer_, "UPDATE results SET verified = 1 WHERE id = ?");
            sqlite3_bind_int64(u.s, 1, id);
            ok = u.s && sqlite3_step(u.s) == SQLITE_DONE;
        }
        if (ok) {
            Statement k(writer_, "INSERT OR REPLACE INTO replays (result, data) VALUES (?, ?)");
            sqlite3_bind_int64(k.s, 1, id);
            sqlite3_bind_blob(k.s, 2, replay.data(), int(replay.size()), SQLITE_STATIC);
            ok = k.s && sqlite3_step(k.s) == SQLITE_DONE;
        }
        for (size_t k = 0; ok && k < claims.size(); k++) {
            Statement c(writer_, "INSERT INTO claims (claim, result) VALUES (?, ?)");
            sqlite3_bind_text(c.s, 1, claims[k].data(), int(claims[k].size()), SQLITE_STATIC);
            sqlite3_bind_int64(c.s, 2, id);
            ok = c.s && sqlite3_step(c.s) == SQLITE_DONE;
        }
        if (ok && exec(writer_, "COMMIT", nullptr))
            return VerifyResult::verified;
        exec(writer_, "ROLLBACK", nullptr);
        return VerifyResult::nomatch;
    }

    std::string replay(int64_t id) override
    {
        std::lock_guard<std::mutex> lock(readlock_);
        Statement s(reader_, "SELECT data FROM replays JOIN results ON results.id = replays.result "
                             "WHERE result = ? AND verified = 1");
        sqlite3_bind_int64(s.s, 1, id);
        if (!s.s || sqlite3_step(s.s) != SQLITE_ROW)
            return std::string();
        const void *data = sqlite3_column_blob(s.s, 0);
        int size = sqlite3_column_bytes(s.s, 0);
        return data ? std::string(static_cast<const char *>(data), size_t(size)) : std::string();
    }

    std::string health() override
    {
        std::string why;
        if (!stillthere(&why))
            return why;
        std::lock_guard<std::mutex> lock(readlock_);
        Statement s(reader_, "SELECT count(*) FROM (SELECT 1 FROM results LIMIT 1)");
        if (!s.s || sqlite3_step(s.s) != SQLITE_ROW)
            return std::string("cannot read the database: ") + sqlite3_errmsg(reader_);
        return std::string();
    }

private:
    // False (with why) once the path no longer names the file opened: SQLite would go on writing into
    // a file nobody can reach any more, and every acknowledged result would be lost at the next start.
    bool stillthere(std::string *why)
    {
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
    std::atomic<bool> gone_{false};
};

} // namespace

int sqliteschemaversion()
{
    return schemaversion;
}

std::unique_ptr<ScoreStore> opensqlitestore(const std::string &path, std::string *error)
{
    sqlite3 *writer = openconnection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
    if (!writer)
        return nullptr;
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
        while ((rc = sqlite3_backup_step(b, 256)) == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            sqlite3_sleep(5);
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

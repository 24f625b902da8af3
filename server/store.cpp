// The SQLite store: a results table, versioned by user_version, one connection for writing and one for
// reading, each used under its own lock.
#include "server/store.h"

#include <sqlite3.h>

#include <mutex>

namespace {

// Migration k brings a database from version k to version k + 1. Only ever append to this list.
const char *const migrations[] = {
    "CREATE TABLE results ("
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "  name TEXT NOT NULL,"
    "  score INTEGER NOT NULL,"
    "  smash INTEGER NOT NULL,"
    "  time REAL NOT NULL,"
    "  date TEXT NOT NULL,"
    "  received INTEGER NOT NULL);"
    "CREATE INDEX results_rank ON results (score DESC, smash DESC, time, id);"
    "CREATE INDEX results_received ON results (received);",
    // Results confirmed by playing their game's replay again, and those replays.
    "ALTER TABLE results ADD COLUMN verified INTEGER NOT NULL DEFAULT 0;"
    "CREATE TABLE replays (result INTEGER PRIMARY KEY, data BLOB NOT NULL);",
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
    if (ok && version < schemaversion)
        ok = exec(db, ("PRAGMA user_version=" + std::to_string(schemaversion)).c_str(), error);
    if (ok)
        return exec(db, "COMMIT", error);
    exec(db, "ROLLBACK", nullptr);
    return false;
}

class SqliteStore : public ScoreStore {
public:
    SqliteStore(sqlite3 *writer, sqlite3 *reader) : writer_(writer), reader_(reader) {}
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

    std::vector<StoredScore> after(int64_t id, int limit) override
    {
        std::lock_guard<std::mutex> lock(readlock_);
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

    bool verify(const ScoreRecord &r, int64_t since, const std::string &replay) override
    {
        std::lock_guard<std::mutex> lock(writelock_);
        if (!exec(writer_, "BEGIN IMMEDIATE", nullptr))
            return false;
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
        if (ok && exec(writer_, "COMMIT", nullptr))
            return true;
        exec(writer_, "ROLLBACK", nullptr);
        return false;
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

    bool import(const StoredScore &row, const std::string &replay, bool *added) override
    {
        std::lock_guard<std::mutex> lock(writelock_);
        *added = false;
        if (!exec(writer_, "BEGIN IMMEDIATE", nullptr))
            return false;
        Statement s(writer_, "INSERT OR IGNORE INTO results (id, name, score, smash, time, date, received, verified) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        const ScoreRecord &r = row.record;
        sqlite3_bind_int64(s.s, 1, row.id);
        sqlite3_bind_text(s.s, 2, r.name.data(), int(r.name.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s.s, 3, r.score);
        sqlite3_bind_int64(s.s, 4, r.smash);
        sqlite3_bind_double(s.s, 5, r.time);
        sqlite3_bind_text(s.s, 6, r.date.data(), int(r.date.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s.s, 7, row.received);
        sqlite3_bind_int(s.s, 8, row.verified ? 1 : 0);
        bool ok = s.s && sqlite3_step(s.s) == SQLITE_DONE;
        *added = ok && sqlite3_changes(writer_) == 1;
        if (ok && *added && !replay.empty()) {
            Statement k(writer_, "INSERT OR IGNORE INTO replays (result, data) VALUES (?, ?)");
            sqlite3_bind_int64(k.s, 1, row.id);
            sqlite3_bind_blob(k.s, 2, replay.data(), int(replay.size()), SQLITE_STATIC);
            ok = k.s && sqlite3_step(k.s) == SQLITE_DONE;
        }
        if (ok && exec(writer_, "COMMIT", nullptr))
            return true;
        exec(writer_, "ROLLBACK", nullptr);
        *added = false;
        return false;
    }

private:
    std::mutex writelock_, readlock_;
    sqlite3 *writer_;
    sqlite3 *reader_;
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
    if (!migrate(writer, error)) {
        sqlite3_close(writer);
        return nullptr;
    }
    sqlite3 *reader = openconnection(path, SQLITE_OPEN_READONLY, error);
    if (!reader) {
        sqlite3_close(writer);
        return nullptr;
    }
    return std::make_unique<SqliteStore>(writer, reader);
}

bool copystore(ScoreStore *from, ScoreStore *to, CopyCounts *counts, std::string *error)
{
    for (int64_t last = 0;;) {
        std::vector<StoredScore> rows = from->after(last, 1000);
        if (rows.empty())
            return true;
        for (const StoredScore &row : rows) {
            std::string replay = row.verified ? from->replay(row.id) : std::string();
            bool added = false;
            if (!to->import(row, replay, &added)) {
                *error = "cannot copy result " + std::to_string(row.id);
                return false;
            }
            counts->copied += added;
            counts->present += !added;
            counts->replays += added && !replay.empty();
            last = row.id;
        }
    }
}

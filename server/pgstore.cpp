// The PostgreSQL store, for boards served by several processes: the same tables as the SQLite store,
// plus what those processes must share (the duplicate window, and a notification on every change so
// that each one's caches see the others' rows). Names and dates are kept as bytes (bytea), as the game
// sends them: a name may hold Latin-1 letters, which are not UTF-8 text.
#include "server/store.h"

#include "server/committer.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Migration k brings a database from version k to version k + 1, as in the SQLite store, whose
// versions these follow one for one. Only ever append to this list.
const char *const migrations[] = {
    "CREATE TABLE results ("
    "  id BIGSERIAL PRIMARY KEY,"
    "  name BYTEA NOT NULL,"
    "  score BIGINT NOT NULL,"
    "  smash BIGINT NOT NULL,"
    "  time DOUBLE PRECISION NOT NULL,"
    "  date BYTEA NOT NULL,"
    "  received BIGINT NOT NULL);"
    "CREATE INDEX results_rank ON results (score DESC, smash DESC, time, id);"
    "CREATE INDEX results_received ON results (received);"
    // The duplicate window: the last time each result was stored, by its content.
    "CREATE TABLE recent_uploads (content BYTEA PRIMARY KEY, received BIGINT NOT NULL);"
    "CREATE INDEX recent_uploads_received ON recent_uploads (received);",
    "ALTER TABLE results ADD COLUMN verified BOOLEAN NOT NULL DEFAULT false;"
    "CREATE TABLE replays (result BIGINT PRIMARY KEY, data BYTEA NOT NULL);",
    // What each verified replay claimed: a replay verifies one result only, ever.
    "CREATE TABLE claims (claim BYTEA PRIMARY KEY, result BIGINT NOT NULL);",
    // Replays waiting to be checked, claimed by the workers of every server under a lease.
    "CREATE TABLE verify_jobs ("
    "  id BIGSERIAL PRIMARY KEY,"
    "  name BYTEA NOT NULL,"
    "  score BIGINT NOT NULL,"
    "  smash BIGINT NOT NULL,"
    "  time DOUBLE PRECISION NOT NULL,"
    "  date BYTEA NOT NULL,"
    "  received BIGINT NOT NULL,"
    "  sender BIGINT NOT NULL,"
    "  turn BIGINT NOT NULL,"
    "  replay BYTEA NOT NULL,"
    "  leased_until BIGINT NOT NULL DEFAULT 0,"
    "  attempts INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX verify_jobs_next ON verify_jobs (turn, id);"
    "CREATE INDEX verify_jobs_sender ON verify_jobs (sender);",
};
constexpr int schemaversion = int(sizeof migrations / sizeof migrations[0]);
static_assert(schemaversion == 4, "the PostgreSQL schema follows the SQLite schema's versions");

// Taken by whoever migrates, so that servers starting together migrate once.
constexpr const char *migrationlock = "SELECT pg_advisory_xact_lock(7310452986531)";
// Every change to the board is announced on this channel.
constexpr const char *channel = "tessary_board";

const char *const columns = "SELECT id, name, score, smash, time, date, received, verified FROM results ";

// A result, freed when it goes.
struct Result {
    PGresult *r = nullptr;
    explicit Result(PGresult *result) : r(result) {}
    ~Result() { PQclear(r); }
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;
    bool ok() const
    {
        ExecStatusType s = PQresultStatus(r);
        return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    }
};

// One parameter of a statement: text, or bytes sent as they are.
struct Param {
    std::string value;
    bool binary = false;
};

Param text(const std::string &s) { return Param{s, false}; }
Param bytes(const std::string &s) { return Param{s, true}; }
Param integer(int64_t v) { return Param{std::to_string(v), false}; }
Param real(double v)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return Param{buffer, false};
}

std::string bytesof(const PGresult *r, int row, int column)
{
    size_t length = 0;
    unsigned char *raw = PQunescapeBytea(reinterpret_cast<const unsigned char *>(PQgetvalue(r, row, column)), &length);
    std::string out = raw ? std::string(reinterpret_cast<const char *>(raw), length) : std::string();
    PQfreemem(raw);
    return out;
}

std::vector<StoredScore> readrows(const Result &res)
{
    std::vector<StoredScore> rows;
    if (!res.ok())
        return rows;
    for (int k = 0; k < PQntuples(res.r); k++) {
        StoredScore r;
        r.id = std::strtoll(PQgetvalue(res.r, k, 0), nullptr, 10);
        r.record.name = bytesof(res.r, k, 1);
        r.record.score = uint32_t(std::strtoll(PQgetvalue(res.r, k, 2), nullptr, 10));
        r.record.smash = uint32_t(std::strtoll(PQgetvalue(res.r, k, 3), nullptr, 10));
        r.record.time = std::strtod(PQgetvalue(res.r, k, 4), nullptr);
        r.record.date = bytesof(res.r, k, 5);
        r.received = std::strtoll(PQgetvalue(res.r, k, 6), nullptr, 10);
        r.verified = PQgetvalue(res.r, k, 7)[0] == 't';
        rows.push_back(std::move(r));
    }
    return rows;
}

// What makes two uploads the same upload.
std::string content(const ScoreRecord &r)
{
    std::string key = r.name;
    key += '\0';
    key += std::to_string(r.score) + '\0' + std::to_string(r.smash) + '\0' + real(r.time).value + '\0' + r.date;
    return key;
}

// Opens a connection; a database that cannot be reached is given up on after a few seconds rather
// than holding up the uploads waiting on it.
PGconn *connect(const std::string &uri)
{
    const char *keys[] = {"dbname", "connect_timeout", "application_name", nullptr};
    const char *values[] = {uri.c_str(), "3", "tessary-server", nullptr};
    return PQconnectdbParams(keys, values, 1);
}

// One connection, used under its own lock, opened again (no more often than once a second) when the
// database has gone away.
class Connection {
public:
    explicit Connection(std::string uri) : uri_(std::move(uri)) {}
    ~Connection() { PQfinish(conn_); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Connects when not connected; false with the reason in error when the database cannot be reached.
    bool ready(std::string *error)
    {
        if (conn_ && PQstatus(conn_) == CONNECTION_OK)
            return true;
        auto now = std::chrono::steady_clock::now();
        if (conn_ && now - lasttry_ < std::chrono::seconds(1)) {
            *error = "the database cannot be reached";
            return false;
        }
        lasttry_ = now;
        PQfinish(conn_);
        conn_ = connect(uri_);
        if (PQstatus(conn_) == CONNECTION_OK) {
            // Uploads are acknowledged only once they are on the database's disk.
            Result r(PQexec(conn_, "SET synchronous_commit = on; SET client_min_messages = warning"));
            if (r.ok())
                return true;
        }
        *error = PQerrorMessage(conn_);
        while (!error->empty() && error->back() == '\n')
            error->pop_back();
        return false;
    }

    Result exec(const char *sql, const std::vector<Param> &params = {})
    {
        if (params.empty())
            return Result(PQexec(conn_, sql)); // may hold several statements
        std::vector<const char *> values;
        std::vector<int> lengths, formats;
        for (const Param &p : params) {
            values.push_back(p.value.c_str());
            lengths.push_back(int(p.value.size()));
            formats.push_back(p.binary ? 1 : 0);
        }
        return Result(PQexecParams(conn_, sql, int(params.size()), nullptr, values.data(), lengths.data(),
                                   formats.data(), 0));
    }

    std::string error() const
    {
        std::string e = conn_ ? PQerrorMessage(conn_) : "not connected";
        while (!e.empty() && e.back() == '\n')
            e.pop_back();
        return e;
    }

    std::mutex lock;

private:
    std::string uri_;
    PGconn *conn_ = nullptr;
    std::chrono::steady_clock::time_point lasttry_{};
};

// Runs body inside a transaction on c (locked by the caller); commits when body returned true.
template <class Body>
bool transaction(Connection &c, std::string *error, Body body)
{
    std::string why;
    if (!c.ready(&why)) {
        if (error)
            *error = why;
        return false;
    }
    Result begin(c.exec("BEGIN"));
    bool ok = begin.ok() && body();
    if (ok) {
        Result commit(c.exec("COMMIT"));
        // A COMMIT of a transaction that failed along the way answers ROLLBACK.
        if (commit.ok() && std::strcmp(PQcmdStatus(commit.r), "COMMIT") == 0)
            return true;
    }
    if (error && error->empty())
        *error = c.error();
    Result rollback(c.exec("ROLLBACK"));
    return false;
}

class PostgresStore : public ScoreStore {
public:
    explicit PostgresStore(const std::string &uri) : writer_(uri), reader_(uri), uri_(uri)
    {
        listener_ = std::thread([this] { listen(); });
    }
    ~PostgresStore() override
    {
        stopping_ = true;
        listener_.join();
    }

    bool open(std::string *error)
    {
        std::lock_guard<std::mutex> lock(writer_.lock);
        return transaction(writer_, error, [&] {
            if (!writer_.exec(migrationlock).ok() ||
                !writer_.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)").ok())
                return false;
            Result v(writer_.exec("SELECT version FROM schema_version"));
            if (!v.ok())
                return false;
            int version = PQntuples(v.r) ? std::atoi(PQgetvalue(v.r, 0, 0)) : 0;
            if (version > schemaversion) {
                *error = "the database was written by a newer release (schema " + std::to_string(version) + ")";
                return false;
            }
            for (int k = version; k < schemaversion; k++)
                if (!writer_.exec(migrations[k]).ok())
                    return false;
            if (version == schemaversion)
                return true;
            Result set(writer_.exec(PQntuples(v.r) ? "UPDATE schema_version SET version = $1"
                                                   : "INSERT INTO schema_version VALUES ($1)",
                                    {integer(schemaversion)}));
            return set.ok();
        });
    }

    bool store(const std::vector<const ScoreRecord *> &records, int64_t received, std::string *error) override
    {
        std::lock_guard<std::mutex> lock(writer_.lock);
        if (records.empty())
            return true;
        // Forgetting expired contents is housekeeping, outside the uploads' transaction.
        std::string unreachable;
        if (writer_.ready(&unreachable))
            Result expire(writer_.exec("DELETE FROM recent_uploads WHERE received < $1",
                                       {integer(received - duplicatewindow)}));
        // Two servers storing the same results lock their contents in the same order.
        std::vector<const ScoreRecord *> sorted(records);
        std::sort(sorted.begin(), sorted.end(),
                  [](const ScoreRecord *a, const ScoreRecord *b) { return content(*a) < content(*b); });
        return transaction(writer_, error, [&] {
            // A result stored within the window by this or any other server counts once.
            for (const ScoreRecord *r : sorted) {
                Result s(writer_.exec(
                    "WITH fresh AS (INSERT INTO recent_uploads (content, received) VALUES ($1, $7) "
                    "  ON CONFLICT (content) DO UPDATE SET received = EXCLUDED.received "
                    "  WHERE recent_uploads.received < EXCLUDED.received - $8 RETURNING 1) "
                    "INSERT INTO results (name, score, smash, time, date, received) "
                    "SELECT $2, $3, $4, $5, $6, $7 FROM fresh",
                    {bytes(content(*r)), bytes(r->name), integer(r->score), integer(r->smash), real(r->time),
                     bytes(r->date), integer(received), integer(duplicatewindow)}));
                if (!s.ok())
                    return false;
            }
            return announce();
        });
    }

    std::vector<StoredScore> top(int64_t since, int limit) override
    {
        return read((std::string(columns) + "WHERE received >= $1 ORDER BY score DESC, smash DESC, time, id LIMIT $2")
                        .c_str(),
                    {integer(since), integer(limit)});
    }

    std::vector<StoredScore> find(const std::string &text, int limit) override
    {
        return read((std::string(columns) + "WHERE position($1::bytea in name) > 0 ORDER BY id DESC LIMIT $2").c_str(),
                    {bytes(text), integer(limit)});
    }

    std::vector<StoredScore> after(int64_t id, int limit) override
    {
        return read((std::string(columns) + "WHERE id > $1 ORDER BY id LIMIT $2").c_str(), {integer(id), integer(limit)});
    }

    bool remove(int64_t id) override
    {
        std::lock_guard<std::mutex> lock(writer_.lock);
        bool found = false;
        bool ok = transaction(writer_, nullptr, [&] {
            Result d(writer_.exec("DELETE FROM results WHERE id = $1", {integer(id)}));
            found = d.ok() && std::strcmp(PQcmdTuples(d.r), "1") == 0;
            Result r(writer_.exec("DELETE FROM replays WHERE result = $1", {integer(id)}));
            return d.ok() && r.ok() && announce();
        });
        return ok && found;
    }

    std::vector<StoredScore> topverified(int64_t since, int limit) override
    {
        return read((std::string(columns) + "WHERE received >= $1 AND verified "
                                            "ORDER BY score DESC, smash DESC, time, id LIMIT $2").c_str(),
                    {integer(since), integer(limit)});
    }

    VerifyResult verify(const ScoreRecord &r, int64_t since, const std::string &replay,
                        const std::vector<std::string> &claims) override
    {
        std::lock_guard<std::mutex> lock(writer_.lock);
        VerifyResult result = VerifyResult::nomatch;
        bool ok = transaction(writer_, nullptr, [&] {
            result = markverified(r, since, replay, claims);
            return result == VerifyResult::verified;
        });
        return ok || result == VerifyResult::claimed ? result : VerifyResult::nomatch;
    }

    bool addjob(const VerifyJob &job, std::string *error) override
    {
        std::lock_guard<std::mutex> lock(writer_.lock);
        if (!writer_.ready(error))
            return false;
        Result r(writer_.exec("INSERT INTO verify_jobs (name, score, smash, time, date, received, sender, turn, replay) "
                              "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                              {bytes(job.claimed.name), integer(job.claimed.score), integer(job.claimed.smash),
                               real(job.claimed.time), bytes(job.claimed.date), integer(job.received),
                               integer(int64_t(job.sender)), integer(job.turn), bytes(job.replay)}));
        if (!r.ok())
            *error = writer_.error();
        return r.ok();
    }

    bool claimjob(int64_t now, int lease, VerifyJob *job) override
    {
        std::lock_guard<std::mutex> lock(writer_.lock);
        std::string error;
        if (!writer_.ready(&error))
            return false;
        // A job another worker is claiming right now is passed over, not waited for.
        Result r(writer_.exec("UPDATE verify_jobs SET leased_until = $1, attempts = attempts + 1 WHERE id = "
                              "(SELECT id FROM verify_jobs WHERE leased_until <= $2 ORDER BY turn, id LIMIT 1 "
                              " FOR UPDATE SKIP LOCKED) "
                              "RETURNING id, name, score, smash, time, date, received, sender, turn, replay, attempts",
                              {integer(now + lease), integer(now)}));
        if (!r.ok() || PQntuples(r.r) != 1)
            return false;
        job->id = std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10);
        job->claimed.name = bytesof(r.r, 0, 1);
        job->claimed.score = uint32_t(std::strtoll(PQgetvalue(r.r, 0, 2), nullptr, 10));
        job->claimed.smash = uint32_t(std::strtoll(PQgetvalue(r.r, 0, 3), nullptr, 10));
        job->claimed.time = std::strtod(PQgetvalue(r.r, 0, 4), nullptr);
        job->claimed.date = bytesof(r.r, 0, 5);
        job->received = std::strtoll(PQgetvalue(r.r, 0, 6), nullptr, 10);
        job->sender = uint64_t(std::strtoll(PQgetvalue(r.r, 0, 7), nullptr, 10));
        job->turn = std::strtoll(PQgetvalue(r.r, 0, 8), nullptr, 10);
        job->replay = bytesof(r.r, 0, 9);
        job->attempts = std::atoi(PQgetvalue(r.r, 0, 10));
        return true;
    }

    VerifyResult finishjob(const VerifyJob &job, const std::vector<std::string> *claims, int64_t since) override
    {
        std::lock_guard<std::mutex> lock(writer_.lock);
        VerifyResult result = VerifyResult::nomatch;
        bool ok = transaction(writer_, nullptr, [&] {
            Result d(writer_.exec("DELETE FROM verify_jobs WHERE id = $1", {integer(job.id)}));
            if (!d.ok() || std::strcmp(PQcmdTuples(d.r), "1") != 0)
                return false; // ended by another worker whose lease this one outlived
            if (!claims)
                return true;
            // A result that cannot be marked still ends the job, without a mark.
            Result save(writer_.exec("SAVEPOINT mark"));
            result = markverified(job.claimed, since, job.replay, *claims);
            Result end(writer_.exec(result == VerifyResult::verified ? "RELEASE mark" : "ROLLBACK TO mark"));
            return save.ok() && end.ok();
        });
        return ok ? result : VerifyResult::nomatch;
    }

    int64_t pendingjobs(uint64_t sender) override
    {
        std::lock_guard<std::mutex> lock(reader_.lock);
        std::string error;
        if (!reader_.ready(&error))
            return 0;
        Result r(sender ? reader_.exec("SELECT count(*) FROM verify_jobs WHERE sender = $1", {integer(int64_t(sender))})
                        : reader_.exec("SELECT count(*) FROM verify_jobs"));
        return r.ok() && PQntuples(r.r) == 1 ? std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10) : 0;
    }

    std::string replay(int64_t id) override
    {
        std::lock_guard<std::mutex> lock(reader_.lock);
        std::string error;
        if (!reader_.ready(&error))
            return std::string();
        Result s(reader_.exec("SELECT data FROM replays JOIN results ON results.id = replays.result "
                              "WHERE result = $1 AND verified",
                              {integer(id)}));
        return s.ok() && PQntuples(s.r) == 1 ? bytesof(s.r, 0, 0) : std::string();
    }

    bool import(const StoredScore &row, const std::string &replay, const std::vector<std::string> &claims,
                bool *added) override
    {
        std::lock_guard<std::mutex> lock(writer_.lock);
        *added = false;
        return transaction(writer_, nullptr, [&] {
            Result i(writer_.exec("INSERT INTO results (id, name, score, smash, time, date, received, verified) "
                                  "VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (id) DO NOTHING",
                                  {integer(row.id), bytes(row.record.name), integer(row.record.score),
                                   integer(row.record.smash), real(row.record.time), bytes(row.record.date),
                                   integer(row.received), text(row.verified ? "true" : "false")}));
            if (!i.ok())
                return false;
            *added = std::strcmp(PQcmdTuples(i.r), "1") == 0;
            if (*added && !replay.empty()) {
                Result k(writer_.exec("INSERT INTO replays (result, data) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                                      {integer(row.id), bytes(replay)}));
                if (!k.ok())
                    return false;
            }
            for (size_t n = 0; *added && n < claims.size(); n++)
                if (!writer_.exec("INSERT INTO claims (claim, result) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                                  {bytes(claims[n]), integer(row.id)}).ok())
                    return false;
            // Rows stored after the copy get ids after the copied ones.
            Result q(writer_.exec("SELECT setval(pg_get_serial_sequence('results', 'id'), "
                                  "GREATEST((SELECT max(id) FROM results), 1))"));
            return q.ok() && announce();
        });
    }

    uint64_t changes() override { return changes_.load(); }

    std::string health() override
    {
        std::lock_guard<std::mutex> lock(reader_.lock);
        std::string error;
        if (!reader_.ready(&error))
            return error;
        Result r(reader_.exec("SELECT 1 FROM schema_version"));
        return r.ok() ? std::string() : reader_.error();
    }

private:
    // Inside a transaction on the writer: unless one of claims was taken before, marks the newest
    // unverified result equal to r received at or after since as verified, keeps replay with it and
    // records the claims as taken by it. The caller rolls back unless it gives verified.
    VerifyResult markverified(const ScoreRecord &r, int64_t since, const std::string &replay,
                              const std::vector<std::string> &claims)
    {
        for (const std::string &c : claims) {
            Result t(writer_.exec("SELECT 1 FROM claims WHERE claim = $1", {bytes(c)}));
            if (!t.ok())
                return VerifyResult::nomatch;
            if (PQntuples(t.r))
                return VerifyResult::claimed;
        }
        Result s(writer_.exec("SELECT id FROM results WHERE name = $1 AND score = $2 AND smash = $3 AND time = $4 "
                              "AND date = $5 AND received >= $6 AND NOT verified ORDER BY id DESC LIMIT 1 FOR UPDATE",
                              {bytes(r.name), integer(r.score), integer(r.smash), real(r.time), bytes(r.date),
                               integer(since)}));
        if (!s.ok() || PQntuples(s.r) != 1)
            return VerifyResult::nomatch;
        std::string id = PQgetvalue(s.r, 0, 0);
        Result u(writer_.exec("UPDATE results SET verified = true WHERE id = $1", {text(id)}));
        Result k(writer_.exec("INSERT INTO replays (result, data) VALUES ($1, $2) "
                              "ON CONFLICT (result) DO UPDATE SET data = EXCLUDED.data",
                              {text(id), bytes(replay)}));
        bool ok = u.ok() && k.ok();
        // Two workers verifying copies of one replay at once: the second's claim collides and fails.
        for (size_t n = 0; ok && n < claims.size(); n++)
            ok = writer_.exec("INSERT INTO claims (claim, result) VALUES ($1, $2)", {bytes(claims[n]), text(id)}).ok();
        return ok && announce() ? VerifyResult::verified : VerifyResult::nomatch;
    }

    std::vector<StoredScore> read(const char *sql, const std::vector<Param> &params)
    {
        std::lock_guard<std::mutex> lock(reader_.lock);
        std::string error;
        if (!reader_.ready(&error))
            return {};
        return readrows(reader_.exec(sql, params));
    }

    // Tells every server on this database (this one too) that the board changed; delivered at COMMIT.
    bool announce() { return writer_.exec((std::string("NOTIFY ") + channel).c_str()).ok(); }

    // Counts the board's changes announced by any server. While the database cannot be reached every
    // look counts as a change, so no cache outlives what it was built from.
    void listen()
    {
        PGconn *conn = nullptr;
        while (!stopping_) {
            if (!conn || PQstatus(conn) != CONNECTION_OK) {
                PQfinish(conn);
                conn = connect(uri_);
                PGresult *r = PQstatus(conn) == CONNECTION_OK ? PQexec(conn, (std::string("LISTEN ") + channel).c_str())
                                                              : nullptr;
                bool listening = r && PQresultStatus(r) == PGRES_COMMAND_OK;
                PQclear(r);
                changes_++;
                if (!listening) {
                    for (int k = 0; k < 10 && !stopping_; k++)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    PQfinish(conn);
                    conn = nullptr;
                    continue;
                }
            }
            pollfd p{PQsocket(conn), POLLIN, 0};
            if (poll(&p, 1, 100) > 0 && !PQconsumeInput(conn))
                continue; // the connection went; the next round opens another
            while (PGnotify *n = PQnotifies(conn)) {
                changes_++;
                PQfreemem(n);
            }
        }
        PQfinish(conn);
    }

    Connection writer_, reader_;
    std::string uri_;
    std::atomic<uint64_t> changes_{0};
    std::atomic<bool> stopping_{false};
    std::thread listener_;
};

} // namespace

bool ispostgresuri(const std::string &database)
{
    return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

int postgresschemaversion()
{
    return schemaversion;
}

std::unique_ptr<ScoreStore> openpostgresstore(const std::string &uri, std::string *error)
{
    auto store = std::make_unique<PostgresStore>(uri);
    if (!store->open(error))
        return nullptr;
    return store;
}

// Keeping results: the SQLite store's schema, ranking and moderation, and the group commit in front of it.
#include "server/committer.h"
#include "server/store.h"
#include "server/verify.h"

#include "server_fixture.h"
#include "server_postgres.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

// Builds a result whose fields are the ones ranking and matching look at. The date is fixed, and
// smash and time default to 0 and 60.
ScoreRecord record(const std::string &name, uint32_t score, uint32_t smash = 0, double time = 60)
{
    ScoreRecord r;
    r.name = name;
    r.score = score;
    r.smash = smash;
    r.time = time;
    r.date = "2026-Dec-13 04:27";
    return r;
}

// Stores one result as a one-element batch. The error text is discarded, and only the success flag
// is returned.
bool storeone(ScoreStore *store, const ScoreRecord &r, int64_t received)
{
    std::string error;
    return store->store({&r}, received, &error);
}

// Keeps only the names, in the order given, so a whole ranking can be compared in one EXPECT.
std::vector<std::string> names(const std::vector<StoredScore> &rows)
{
    std::vector<std::string> out;
    for (const StoredScore &r : rows)
        out.push_back(r.record.name);
    return out;
}

int userversion(const std::string &path)
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
    int version = sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int(s, 0) : -1;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return version;
}

// Every case below runs on each backend, over a fresh database.
class ServerStores : public ::testing::TestWithParam<const char *> {
protected:
    // For the postgresql parameter, each test gets a freshly created database. The test is skipped
    // when no server is configured. The SQLite parameter uses a file in this test's TempDir.
    void SetUp() override
    {
        if (std::string(GetParam()) == "postgresql") {
            pg = std::make_unique<PostgresDatabase>();
            REQUIRE_POSTGRES(*pg);
        }
    }
    // Opens the backend chosen in SetUp. A failure is recorded, but null is still returned, so
    // each caller asserts before using the store.
    std::unique_ptr<ScoreStore> open()
    {
        std::string error;
        auto store = pg ? openpostgresstore(pg->uri, &error) : opensqlitestore(dir.path + "/s.sqlite", &error);
        EXPECT_TRUE(store) << error;
        return store;
    }
    TempDir dir;
    std::unique_ptr<PostgresDatabase> pg;
};

// The backend string names each instance, so a test shows up as, for example, RanksBy…/sqlite.
INSTANTIATE_TEST_SUITE_P(Backends, ServerStores, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

TEST_P(ServerStores, RanksByScoreThenSmashThenTimeWithinThePeriod)
{
    auto store = open();
    ASSERT_TRUE(store);
    // "old" is received 10 seconds before this midnight, so top(day, …) must leave it out while
    // top(0, …) keeps it.
    const int64_t day = 1765584000; // a midnight UTC
    storeone(store.get(), record("old", 9000), day - 10);
    storeone(store.get(), record("slow", 500, 100, 90), day + 1);
    storeone(store.get(), record("fast", 500, 100, 30), day + 2);
    storeone(store.get(), record("smash", 500, 200, 300), day + 3);
    storeone(store.get(), record("later twin", 500, 100, 30), day + 4);
    storeone(store.get(), record("top", 800), day + 5);
    // Order is score descending, then smash descending, then time ascending, then earliest
    // received first. Among the four 500s, "smash" (smash 200) leads. Next come "fast" and "later
    // twin" (100, 30s), tied except that "fast" arrived at day+2, before day+4. Last is "slow"
    // (100, 90s). "top" with 800 is first overall.
    EXPECT_EQ(names(store->top(day, 100)), (std::vector<std::string>{"top", "smash", "fast", "later twin", "slow"}));
    // With no period limit, the 9000 of "old" leads, and the limit of 2 cuts the list after "top".
    EXPECT_EQ(names(store->top(0, 2)), (std::vector<std::string>{"old", "top"}));
    EXPECT_TRUE(store->top(day + 100, 10).empty());
}

TEST_P(ServerStores, FindsAndDeletesForModeration)
{
    auto store = open();
    ASSERT_TRUE(store);
    // A Latin-1 name is kept byte for byte, as the game sent it.
    for (const char *n : {"Ada", "Bob", "Adam", "x'); DROP TABLE results; --", "Zo\xeb \xe9t\xe9"})
        storeone(store.get(), record(n, 10), 1000);
    // find matches a substring of the name. All five rows share received time 1000, so the order
    // here follows insertion, latest first.
    auto found = store->find("Ad", 10);
    ASSERT_EQ(names(found), (std::vector<std::string>{"Adam", "Ada"})); // newest first
    // The quote and semicolons are kept as plain text and found like any other name.
    EXPECT_EQ(names(store->find("DROP TABLE", 10)).size(), 1u);
    EXPECT_EQ(names(store->find("\xe9t", 10)), (std::vector<std::string>{"Zo\xeb \xe9t\xe9"}));
    // remove succeeds once and gives false for an id that no longer exists.
    EXPECT_TRUE(store->remove(found[0].id));
    EXPECT_FALSE(store->remove(found[0].id));
    EXPECT_EQ(names(store->find("", 10)),
              (std::vector<std::string>{"Zo\xeb \xe9t\xe9", "x'); DROP TABLE results; --", "Bob", "Ada"}));
}

TEST_P(ServerStores, VerifiesTheNewestMatchingRowAndKeepsItsReplay)
{
    auto store = open();
    ASSERT_TRUE(store);
    // 61.25 is exactly representable as a double, so a round trip through either backend must give
    // back the same value.
    ScoreRecord r = record("Ada", 500, 40, 61.25);
    storeone(store.get(), r, 1000);
    storeone(store.get(), r, 2000);
    storeone(store.get(), record("Bob", 900), 2000);
    const std::vector<std::string> none;
    // The second argument is a lower bound on the received time. Both copies of r were received
    // before 2001.
    EXPECT_EQ(store->verify(r, 2001, "replay", none), VerifyResult::nomatch); // nothing received since then
    ScoreRecord other = r;
    other.time = 61.250001;
    EXPECT_EQ(store->verify(other, 0, "replay", none), VerifyResult::nomatch); // the time must be the very same
    // The replay holds a NUL byte and must come back intact, all 7 bytes. Of the two identical
    // rows, the newest one (received 2000) is the one verified.
    ASSERT_EQ(store->verify(r, 0, std::string("re\0play", 7), none), VerifyResult::verified);
    auto verified = store->topverified(0, 10);
    ASSERT_EQ(verified.size(), 1u);
    EXPECT_EQ(verified[0].received, 2000);
    EXPECT_TRUE(verified[0].verified);
    EXPECT_EQ(verified[0].record.time, 61.25);
    EXPECT_EQ(store->replay(verified[0].id), std::string("re\0play", 7));
    // The id just below is r's older twin, received at 1000. It is not verified yet, so it has no
    // replay.
    EXPECT_EQ(store->replay(verified[0].id - 1), "");
    // The claims list is empty, so the same replay can verify a second row.
    EXPECT_EQ(store->verify(r, 0, "again", none), VerifyResult::verified); // the older twin
    EXPECT_EQ(store->verify(r, 0, "again", none), VerifyResult::nomatch); // and then there is none left
    EXPECT_TRUE(store->remove(verified[0].id));
    // Removing a row also removes its replay.
    EXPECT_EQ(store->replay(verified[0].id), "");
}

TEST_P(ServerStores, CopiesABoardOnceHoweverOftenItRuns)
{
    TempDir source;
    std::string error;
    auto from = opensqlitestore(source.path + "/old.sqlite", &error);
    ASSERT_TRUE(from) << error;
    storeone(from.get(), record("Ada", 10), 1000);
    storeone(from.get(), record("Bob", 20, 3, 12.5), 1001);
    storeone(from.get(), record("Cy", 30), 1002);
    // Row 1 is gone, so the source keeps ids 2 and 3. The counts below cover only those two.
    ASSERT_TRUE(from->remove(1)); // the copy keeps the ids, gaps and all
    std::ifstream in(TESSARY_SOURCE_DIR "/fuzz/corpus/game_replay/whole_game", std::ios::binary);
    const std::string game((std::istreambuf_iterator<char>(in)), {});
    // The claims list is empty, so any claim on the destination must come from the copy itself.
    ASSERT_EQ(from->verify(record("Bob", 20, 3, 12.5), 0, game, {}), VerifyResult::verified);
    auto to = open();
    ASSERT_TRUE(to);
    CopyCounts first, second;
    ASSERT_TRUE(copystore(from.get(), to.get(), &first, &error)) << error;
    // The second run must find both rows already present and copy nothing.
    ASSERT_TRUE(copystore(from.get(), to.get(), &second, &error)) << error;
    EXPECT_EQ(first.copied, 2);
    EXPECT_EQ(first.replays, 1);
    EXPECT_EQ(first.present, 0);
    EXPECT_EQ(second.copied, 0);
    EXPECT_EQ(second.present, 2);
    auto rows = to->after(0, 10);
    ASSERT_EQ(rows.size(), 2u);
    // Ids survive the copy: Bob keeps id 2, with his verified flag and exact time.
    EXPECT_EQ(rows[0].id, 2);
    EXPECT_TRUE(rows[0].verified);
    EXPECT_EQ(rows[0].record.time, 12.5);
    EXPECT_EQ(rows[1].received, 1002);
    EXPECT_EQ(to->replay(2), game);
    // The copied replay claims its game on the new board too.
    Replay decoded;
    ASSERT_TRUE(decodereplay(game.data(), game.size(), &decoded));
    storeone(to.get(), record("Eve", 20, 3, 12.5), 1002);
    EXPECT_EQ(to->verify(record("Eve", 20, 3, 12.5), 0, game, replayclaims(game, decoded, 20, 3)),
              VerifyResult::claimed);
    // Results stored afterwards take ids after the copied ones.
    storeone(to.get(), record("Dee", 1), 1003);
    // The destination's ids go 2 and 3 (copied), then Eve 4, so Dee must get 5. It must not reuse
    // the gap at 1.
    EXPECT_EQ(to->find("Dee", 1).at(0).id, 5);
}

TEST(ServerStore, SchemaIsVersionedAndKeptAcrossOpens)
{
    TempDir dir;
    std::string path = dir.path + "/s.sqlite", error;
    {
        auto store = opensqlitestore(path, &error);
        storeone(store.get(), record("Ada", 10), 1000);
    }
    EXPECT_EQ(userversion(path), sqliteschemaversion());
    {
        auto store = opensqlitestore(path, &error);
        ASSERT_TRUE(store) << error;
        EXPECT_EQ(store->find("", 10).size(), 1u);
    }
    // A database from a later release is left alone.
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Marks the file as coming from a schema one step newer than this build knows.
    sqlite3_exec(db, ("PRAGMA user_version=" + std::to_string(sqliteschemaversion() + 1)).c_str(), nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
    EXPECT_FALSE(opensqlitestore(path, &error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
    // Something that is not a database at all.
    std::FILE *f = std::fopen((dir.path + "/junk").c_str(), "w");
    std::fputs("not a database, not at all, no", f);
    std::fclose(f);
    EXPECT_FALSE(opensqlitestore(dir.path + "/junk", &error));
}

TEST(ServerStore, ReplaysVerifiedBeforeClaimsWereKeptClaimThemOnUpgrade)
{
    TempDir dir;
    std::string path = dir.path + "/s.sqlite", error;
    std::ifstream in(TESSARY_SOURCE_DIR "/fuzz/corpus/game_replay/whole_game", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    Replay replay;
    ASSERT_TRUE(decodereplay(bytes.data(), bytes.size(), &replay));
    {
        auto store = opensqlitestore(path, &error);
        for (const char *name : {"Ada", "Eve"})
            storeone(store.get(), record(name, 136, 80), 1000);
        ASSERT_EQ(store->verify(record("Ada", 136, 80), 0, bytes, {}), VerifyResult::verified);
    }
    // As a release before claims left it: schema 2, Ada's replay kept and claiming nothing.
    sqlite3 *db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Dropping the claims and job tables and setting version 2 recreates that older layout. Ada's
    // replay row stays.
    sqlite3_exec(db, "DROP TABLE claims; DROP TABLE verify_jobs; PRAGMA user_version=2;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    auto store = opensqlitestore(path, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(userversion(path), sqliteschemaversion());
    // Eve's replay carries the same claims that the upgrade must have derived from Ada's kept
    // replay, so it is refused.
    EXPECT_EQ(store->verify(record("Eve", 136, 80), 0, bytes, replayclaims(bytes, replay, 136, 80)),
              VerifyResult::claimed);
}

TEST(ServerStore, BackupWhileInUseAndDamageFoundAtStart)
{
    TempDir dir;
    std::string path = dir.path + "/s.sqlite", error;
    auto store = opensqlitestore(path, &error);
    ASSERT_TRUE(store) << error;
    std::vector<ScoreRecord> many;
    for (int k = 0; k < 3000; k++)
        many.push_back(record("player number " + std::to_string(k), uint32_t(k)));
    std::vector<const ScoreRecord *> all;
    for (const ScoreRecord &r : many)
        all.push_back(&r);
    ASSERT_TRUE(store->store(all, 1000, &error)) << error;
    // The copy is made with the store open (the rows still in its write-ahead log included).
    ASSERT_TRUE(backupsqlite(path, dir.path + "/copy.sqlite", &error)) << error;
    auto copy = opensqlitestore(dir.path + "/copy.sqlite", &error);
    ASSERT_TRUE(copy) << error;
    EXPECT_EQ(copy->find("", 5000).size(), 3000u);
    copy.reset();

    // Pages in the middle of the copy overwritten: it is refused at start, with a word on recovery.
    {
        std::fstream f(dir.path + "/copy.sqlite", std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(0, std::ios::end);
        long size = long(f.tellg());
        // Past 40000 bytes, the midpoint lies over 20000 bytes in. The junk written there lands in
        // page contents, far from the file header.
        ASSERT_GT(size, 40000);
        f.seekp(size / 2);
        // Overwrites 8192 bytes in the middle of the copy with a repeated byte.
        std::string junk(8192, '\x5a');
        f.write(junk.data(), std::streamsize(junk.size()));
    }
    EXPECT_FALSE(opensqlitestore(dir.path + "/copy.sqlite", &error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    EXPECT_NE(error.find("backup"), std::string::npos) << error;
}

// A store that fails on demand and counts what it was given.
class FlakyStore : public ScoreStore {
public:
    // While set, every store call fails without keeping anything.
    bool failing = false;
    std::vector<ScoreRecord> stored;
    // Counts only the store calls that succeeded.
    size_t transactions = 0;
    bool store(const std::vector<const ScoreRecord *> &records, int64_t, std::string *error) override
    {
        if (failing) {
            *error = "disk on fire";
            return false;
        }
        transactions++;
        for (const ScoreRecord *r : records)
            stored.push_back(*r);
        return true;
    }
    // Stubs that return empty or false. The tests below call submit only.
    std::vector<StoredScore> top(int64_t, int) override { return {}; }
    std::vector<StoredScore> find(const std::string &, int) override { return {}; }
    bool remove(int64_t) override { return false; }
};

TEST(ServerCommitter, IdenticalResultsCountOnceAndFailuresAreNotAcknowledged)
{
    FlakyStore store;
    Committer committer(&store);
    EXPECT_TRUE(committer.submit(record("Ada", 10)));
    // An identical record is acknowledged again, but it does not reach the store a second time.
    EXPECT_TRUE(committer.submit(record("Ada", 10))); // the same upload again
    EXPECT_TRUE(committer.submit(record("Ada", 11)));
    EXPECT_EQ(store.stored.size(), 2u);
    // Generation is 2 here, matching the two records that reached the store.
    EXPECT_EQ(committer.generation(), 2u);

    store.failing = true;
    EXPECT_FALSE(committer.submit(record("Bob", 5)));
    // The store is failing at this point, so this acknowledgment comes from the committer's record
    // of what it already stored.
    EXPECT_TRUE(committer.submit(record("Ada", 10))); // stored before the failure: still acknowledged
    store.failing = false;
    EXPECT_TRUE(committer.submit(record("Bob", 5))); // not remembered as stored, so stored now
    EXPECT_EQ(store.stored.size(), 3u);
}

TEST_P(ServerStores, AReplayClaimsOneResultOnly)
{
    auto store = open();
    ASSERT_TRUE(store);
    for (const char *name : {"Ada", "Eve", "Bob"})
        storeone(store.get(), record(name, 10), 1000);
    // One replay may carry several claims. Verify refuses a new replay if any one of its claims is
    // already held.
    const std::vector<std::string> claims = {"file:1", "game:2"};
    EXPECT_EQ(store->verify(record("Ada", 10), 0, "replay", claims), VerifyResult::verified);
    // Either claim taken is enough to refuse; the first claim wins for ever, even after a restart.
    EXPECT_EQ(store->verify(record("Eve", 10), 0, "replay", {"file:1"}), VerifyResult::claimed);
    EXPECT_EQ(store->verify(record("Eve", 10), 0, "replay", {"file:9", "game:2"}), VerifyResult::claimed);
    store.reset();
    store = open();
    // The store is reopened, so the claims must have been kept in the database, not just in
    // memory.
    EXPECT_EQ(store->verify(record("Eve", 10), 0, "replay", claims), VerifyResult::claimed);
    EXPECT_EQ(store->verify(record("Bob", 10), 0, "other", {"file:3", "game:4"}), VerifyResult::verified);
    // No row named Nobody exists, so the answer is nomatch even though the claim is new.
    EXPECT_EQ(store->verify(record("Nobody", 10), 0, "other", {"file:5"}), VerifyResult::nomatch);
    int verified = 0;
    for (const StoredScore &r : store->find("", 10))
        verified += r.verified;
    EXPECT_EQ(verified, 2);
    EXPECT_EQ(store->health(), "");
}

// Builds a verification job with a fixed received time of 1500. turn orders jobs from the same
// sender.
VerifyJob job(const ScoreRecord &claimed, int64_t turn, const std::string &replay)
{
    VerifyJob j;
    j.claimed = claimed;
    j.replay = replay;
    j.received = 1500;
    j.turn = turn;
    return j;
}

TEST_P(ServerStores, JobsAreClaimedInTurnAndALapsedLeaseHandsThemOn)
{
    auto store = open();
    ASSERT_TRUE(store);
    ScoreRecord ada = record("Ada", 500, 40, 61.25), bob = record("Bob", 7);
    storeone(store.get(), ada, 1000);
    std::string error;
    // Ada's sender sent two, Bob's one: Bob's first comes before Ada's second.
    ASSERT_TRUE(store->addjob(job(ada, 0, std::string("ada\0one", 7)), &error)) << error;
    ASSERT_TRUE(store->addjob(job(ada, 1, "ada two"), &error)) << error;
    ASSERT_TRUE(store->addjob(job(bob, 0, "bob"), &error)) << error;
    EXPECT_EQ(store->pendingjobs(), 3);
    VerifyJob first, second, third, none;
    // Jobs come out by turn first. Ada's turn 0, then Bob's turn 0, then Ada's turn 1. Each claim
    // holds its job for a 60-second lease.
    ASSERT_TRUE(store->claimjob(2000, 60, &first));
    ASSERT_TRUE(store->claimjob(2000, 60, &second));
    ASSERT_TRUE(store->claimjob(2000, 60, &third));
    // Claimed at 2000 with a 60-second lease, each job stays held up to 2059.
    EXPECT_FALSE(store->claimjob(2059, 60, &none)); // every one is held
    EXPECT_EQ(first.replay, std::string("ada\0one", 7));
    EXPECT_EQ(first.claimed.time, 61.25);
    EXPECT_EQ(first.received, 1500);
    EXPECT_EQ(second.claimed.name, "Bob");
    EXPECT_EQ(third.replay, "ada two");
    // The first worker dies; after its lease another claims the same job.
    VerifyJob again;
    // At 2060, the first job's lease has run out, so it is handed out again with its attempt count
    // raised to 2.
    ASSERT_TRUE(store->claimjob(2060, 60, &again));
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.attempts, 2);
    const std::vector<std::string> claims = {"file:1"};
    EXPECT_EQ(store->finishjob(again, &claims, 0), VerifyResult::verified);
    // The old handle for the same job ends in nomatch, because the job was finished through its
    // second claim.
    EXPECT_EQ(store->finishjob(first, &claims, 0), VerifyResult::nomatch); // ended already
    // Null claims mean the replay was refused, so the job ends without verifying anything.
    EXPECT_EQ(store->finishjob(second, nullptr, 0), VerifyResult::nomatch); // refused
    // Received one second past the duplicate window after Ada's row at 1000, this counts as a new
    // row that third could match.
    storeone(store.get(), ada, 1001 + duplicatewindow);
    EXPECT_EQ(store->finishjob(third, &claims, 0), VerifyResult::claimed); // the same replay again
    // The newest Ada row (from 604) stays unverified, because third's claim "file:1" is held
    // already.
    EXPECT_EQ(store->find("Ada", 10).at(0).verified, false);
    EXPECT_EQ(store->pendingjobs(), 0);
    auto verified = store->topverified(0, 10);
    ASSERT_EQ(verified.size(), 1u);
    EXPECT_EQ(store->replay(verified[0].id), std::string("ada\0one", 7));
}

TEST_P(ServerStores, ManyUploadersShareTransactions)
{
    auto store = open();
    ASSERT_TRUE(store);
    {
        Committer committer(store.get());
        std::vector<std::thread> threads;
        std::atomic<int> acknowledged{0};
        // 16 threads × 25 results = 400 submissions. Each pairs a thread name with a distinct
        // score, so no two are identical and none is dropped as a duplicate.
        for (int t = 0; t < 16; t++)
            threads.emplace_back([&, t] {
                std::string name = std::to_string(t);
                for (int k = 0; k < 25; k++)
                    acknowledged += committer.submit(record(name, uint32_t(k)));
            });
        for (auto &t : threads)
            t.join();
        EXPECT_EQ(acknowledged, 400);
        EXPECT_GE(committer.generation(), 1u);
    }
    EXPECT_EQ(store->find("", 1000).size(), 400u);
}

// Several servers on one PostgreSQL database.
TEST(ServerPostgres, ServersSharingADatabaseShareTheDuplicateWindowAndSeeEachOthersChanges)
{
    PostgresDatabase db;
    REQUIRE_POSTGRES(db);
    std::string error;
    auto a = openpostgresstore(db.uri, &error);
    auto b = openpostgresstore(db.uri, &error);
    ASSERT_TRUE(a && b) << error;
    uint64_t seen = b->changes();
    ScoreRecord r = record("Ada", 10);
    ASSERT_TRUE(storeone(a.get(), r, 1000));
    // Received exactly duplicatewindow seconds after the first, on another server, this is still
    // the same upload.
    ASSERT_TRUE(storeone(b.get(), r, 1000 + duplicatewindow)); // the same upload through the other server
    EXPECT_EQ(b->find("", 10).size(), 1u);
    ASSERT_TRUE(storeone(b.get(), r, 1001 + duplicatewindow)); // after the window it counts again
    EXPECT_EQ(a->find("", 10).size(), 2u);
    // The other server hears of the change (waits at most ten seconds).
    for (int k = 0; k < 1000 && b->changes() == seen; k++)
        usleep(10000);
    EXPECT_GT(b->changes(), seen);
    EXPECT_EQ(b->health(), "");
}

TEST(ServerPostgres, WorkersOfSeveralServersNeverClaimTheSameJob)
{
    PostgresDatabase db;
    REQUIRE_POSTGRES(db);
    std::string error;
    auto a = openpostgresstore(db.uri, &error);
    auto b = openpostgresstore(db.uri, &error);
    ASSERT_TRUE(a && b) << error;
    for (int k = 0; k < 60; k++)
        ASSERT_TRUE(a->addjob(job(record("Ada", uint32_t(k)), 0, "replay"), &error)) << error;
    std::vector<int64_t> claimed[2];
    auto work = [](ScoreStore *store, std::vector<int64_t> *ids) {
        VerifyJob j;
        // A fixed time of 3000 with a 600-second lease means no lease lapses during the loop. Each
        // job can go out only once, and each thread stops when none is left.
        while (store->claimjob(3000, 600, &j))
            ids->push_back(j.id);
    };
    std::thread ta(work, a.get(), &claimed[0]), tb(work, b.get(), &claimed[1]);
    ta.join();
    tb.join();
    std::vector<int64_t> all = claimed[0];
    all.insert(all.end(), claimed[1].begin(), claimed[1].end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all.size(), 60u);
    // The two lists together hold 60 ids with no repeats, so every job was claimed by exactly one
    // worker.
    EXPECT_EQ(std::unique(all.begin(), all.end()), all.end());
}

TEST(ServerPostgres, ServersStartingTogetherMigrateOnceAndANewerSchemaIsLeftAlone)
{
    PostgresDatabase db;
    REQUIRE_POSTGRES(db);
    std::vector<std::thread> threads;
    std::atomic<int> opened{0};
    for (int k = 0; k < 4; k++)
        threads.emplace_back([&] {
            std::string error;
            opened += openpostgresstore(db.uri, &error) != nullptr;
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(opened, 4);
    // Exactly one schema_version row, holding the current version, shown as "count/version".
    EXPECT_EQ(db.value("SELECT count(*) || '/' || max(version) FROM schema_version"),
              "1/" + std::to_string(postgresschemaversion()));
    std::string error;
    {
        auto store = openpostgresstore(db.uri, &error);
        ASSERT_TRUE(store) << error;
        storeone(store.get(), record("Ada", 10), 1000);
    }
    // Raises the stored version one past what this build knows.
    db.value("UPDATE schema_version SET version = version + 1 RETURNING version");
    EXPECT_FALSE(openpostgresstore(db.uri, &error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
    EXPECT_FALSE(openpostgresstore("postgresql:///no_such_database_here", &error));
    EXPECT_FALSE(error.empty());
}

} // namespace

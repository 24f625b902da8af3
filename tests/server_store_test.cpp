// Keeping results: the SQLite store's schema, ranking and moderation, and the group commit in front of it.
#include "server/committer.h"
#include "server/store.h"
#include "server/verify.h"

#include "server_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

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

bool storeone(ScoreStore *store, const ScoreRecord &r, int64_t received)
{
    std::string error;
    return store->store({&r}, received, &error);
}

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

TEST(ServerStore, RanksByScoreThenSmashThenTimeWithinThePeriod)
{
    TempDir dir;
    std::string error;
    auto store = opensqlitestore(dir.path + "/s.sqlite", &error);
    ASSERT_TRUE(store) << error;
    const int64_t day = 1765584000; // a midnight UTC
    storeone(store.get(), record("old", 9000), day - 10);
    storeone(store.get(), record("slow", 500, 100, 90), day + 1);
    storeone(store.get(), record("fast", 500, 100, 30), day + 2);
    storeone(store.get(), record("smash", 500, 200, 300), day + 3);
    storeone(store.get(), record("later twin", 500, 100, 30), day + 4);
    storeone(store.get(), record("top", 800), day + 5);
    EXPECT_EQ(names(store->top(day, 100)), (std::vector<std::string>{"top", "smash", "fast", "later twin", "slow"}));
    EXPECT_EQ(names(store->top(0, 2)), (std::vector<std::string>{"old", "top"}));
    EXPECT_TRUE(store->top(day + 100, 10).empty());
}

TEST(ServerStore, FindsAndDeletesForModeration)
{
    TempDir dir;
    std::string error;
    auto store = opensqlitestore(dir.path + "/s.sqlite", &error);
    for (const char *n : {"Ada", "Bob", "Adam", "x'); DROP TABLE results; --"})
        storeone(store.get(), record(n, 10), 1000);
    auto found = store->find("Ad", 10);
    ASSERT_EQ(names(found), (std::vector<std::string>{"Adam", "Ada"})); // newest first
    EXPECT_EQ(names(store->find("DROP TABLE", 10)).size(), 1u);
    EXPECT_TRUE(store->remove(found[0].id));
    EXPECT_FALSE(store->remove(found[0].id));
    EXPECT_EQ(names(store->find("", 10)), (std::vector<std::string>{"x'); DROP TABLE results; --", "Bob", "Ada"}));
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

TEST(ServerStore, AReplayClaimsOneResultOnly)
{
    TempDir dir;
    std::string error;
    auto store = opensqlitestore(dir.path + "/s.sqlite", &error);
    ASSERT_TRUE(store) << error;
    for (const char *name : {"Ada", "Eve", "Bob"})
        storeone(store.get(), record(name, 10), 1000);
    const std::vector<std::string> claims = {"file:1", "game:2"};
    EXPECT_EQ(store->verify(record("Ada", 10), 0, "replay", claims), VerifyResult::verified);
    // Either claim taken is enough to refuse; the first claim wins for ever, even after a restart.
    EXPECT_EQ(store->verify(record("Eve", 10), 0, "replay", {"file:1"}), VerifyResult::claimed);
    EXPECT_EQ(store->verify(record("Eve", 10), 0, "replay", {"file:9", "game:2"}), VerifyResult::claimed);
    store = opensqlitestore(dir.path + "/s.sqlite", &error);
    EXPECT_EQ(store->verify(record("Eve", 10), 0, "replay", claims), VerifyResult::claimed);
    EXPECT_EQ(store->verify(record("Bob", 10), 0, "other", {"file:3", "game:4"}), VerifyResult::verified);
    EXPECT_EQ(store->verify(record("Nobody", 10), 0, "other", {"file:5"}), VerifyResult::nomatch);
    int verified = 0;
    for (const StoredScore &r : store->find("", 10))
        verified += r.verified;
    EXPECT_EQ(verified, 2);
    EXPECT_EQ(store->health(), "");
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
    sqlite3_exec(db, "DROP TABLE claims; PRAGMA user_version=2;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    auto store = opensqlitestore(path, &error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(userversion(path), sqliteschemaversion());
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
        ASSERT_GT(size, 40000);
        f.seekp(size / 2);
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
    bool failing = false;
    std::vector<ScoreRecord> stored;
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
    std::vector<StoredScore> top(int64_t, int) override { return {}; }
    std::vector<StoredScore> find(const std::string &, int) override { return {}; }
    bool remove(int64_t) override { return false; }
};

TEST(ServerCommitter, IdenticalResultsCountOnceAndFailuresAreNotAcknowledged)
{
    FlakyStore store;
    Committer committer(&store);
    EXPECT_TRUE(committer.submit(record("Ada", 10)));
    EXPECT_TRUE(committer.submit(record("Ada", 10))); // the same upload again
    EXPECT_TRUE(committer.submit(record("Ada", 11)));
    EXPECT_EQ(store.stored.size(), 2u);
    EXPECT_EQ(committer.generation(), 2u);

    store.failing = true;
    EXPECT_FALSE(committer.submit(record("Bob", 5)));
    EXPECT_TRUE(committer.submit(record("Ada", 10))); // stored before the failure: still acknowledged
    store.failing = false;
    EXPECT_TRUE(committer.submit(record("Bob", 5))); // not remembered as stored, so stored now
    EXPECT_EQ(store.stored.size(), 3u);
}

TEST(ServerCommitter, ManyUploadersShareTransactions)
{
    TempDir dir;
    std::string error;
    auto store = opensqlitestore(dir.path + "/s.sqlite", &error);
    {
        Committer committer(store.get());
        std::vector<std::thread> threads;
        std::atomic<int> acknowledged{0};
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

} // namespace

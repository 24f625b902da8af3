// Keeping results: the SQLite store's schema, ranking and moderation, and the group commit in front of it.
#include "server/committer.h"
#include "server/store.h"

#include "server_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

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

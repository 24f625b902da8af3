// The high-score file, its ranking order and insertion.
#include "scores/hiscores.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Zeroes the whole entry before filling it, so padding and the bytes after each terminator are
// zero and same() sees only what was set; names or dates too long for their fields are cut by
// snprintf.
HighScoreEntry entry(uint32_t score, uint32_t smash, float time, const char *name = "Ann", const char *date = "2026-Dec-12 17:30")
{
    HighScoreEntry e;
    std::memset(&e, 0, sizeof e);
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.score = score;
    e.smash = smash;
    e.time = time;
    std::snprintf(e.date, sizeof e.date, "%s", date);
    return e;
}

// Compares every byte, padding and the bytes after the terminators included, which is why entries
// are built from zeroed memory.
bool same(const HighScoreEntry &a, const HighScoreEntry &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A fresh folder for each test, removed with everything in it afterwards.
class ScoreFile : public testing::Test {
protected:
    std::string folder, path;
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place and creates the folder, so pattern then
        // holds its name.
        char pattern[] = "/tmp/tessary_hiscoresXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/hiscores.dat";
    }
    void TearDown() override
    {
        // Removes the folder with whatever a test left in it; the single quotes hold because the
        // generated name contains none.
        std::string command = "rm -rf '" + folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // An empty vector still creates an empty file, which the damaged-file case named empty relies
    // on.
    void writefile(const std::vector<unsigned char> &bytes)
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::vector<unsigned char> readfile()
    {
        std::vector<unsigned char> bytes;
        FILE *f = std::fopen(path.c_str(), "rb");
        if (!f)
            return bytes;
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back((unsigned char)c);
        std::fclose(f);
        return bytes;
    }
    // Counts entries with ls -A, hidden ones included, by asking the shell whether the count
    // equals 0, 1, 2, 3 or 4 in turn; five or more give -1.
    int filesinfolder()
    {
        std::string command = "test $(ls -A '" + folder + "' | wc -l) -eq ";
        for (int n = 0; n < 5; n++)
            if (std::system((command + std::to_string(n)).c_str()) == 0)
                return n;
        return -1;
    }
};

// Lays out one slot as the loader reads it: the raw entry bytes, a 4-byte skip count in host byte
// order, then extra filler bytes of 0xEE for the count to jump over. Skip 16 with extra 16, for
// example, puts the next slot right after the filler.
void addslot(std::vector<unsigned char> &bytes, const HighScoreEntry &e, int32_t skip, size_t extra = 0)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(&e);
    bytes.insert(bytes.end(), p, p + sizeof e);
    const unsigned char *s = reinterpret_cast<const unsigned char *>(&skip);
    bytes.insert(bytes.end(), s, s + 4);
    bytes.insert(bytes.end(), extra, 0xEE);
}

} // namespace

// comparescores is negative when its first argument ranks higher; each case is checked both ways
// round, so the order must be antisymmetric.
TEST(Ranking, OrderKeyByKey)
{
    struct Case {
        HighScoreEntry a, b;
        int expected;
    } cases[] = {
        {entry(200, 0, 90.f), entry(100, 50, 10.f), -1},           // higher score first
        {entry(100, 50, 10.f), entry(200, 0, 90.f), 1},
        {entry(0xFFFFFFFFu, 0, 0.f), entry(1, 0, 0.f), -1},        // unsigned comparison
        {entry(100, 30, 90.f), entry(100, 20, 10.f), -1},          // then higher best smash
        {entry(100, 0x80000000u, 0.f), entry(100, 1, 0.f), -1},
        {entry(100, 20, 10.f), entry(100, 20, 90.f), -1},          // then shorter time
        {entry(100, 20, 90.f), entry(100, 20, 10.f), 1},
        {entry(100, 20, 10.f, "Ann", "x"), entry(100, 20, 10.f, "Bob", "y"), 0}, // name and date do not count
        {entry(100, 20, NAN), entry(100, 20, 1e30f), 1},           // a damaged time ranks last
        {entry(100, 20, NAN), entry(100, 20, NAN), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(comparescores(&c.a, &c.b), c.expected) << c.a.score << " " << c.a.smash << " " << c.a.time;
        EXPECT_EQ(comparescores(&c.b, &c.a), -c.expected);
    }
}

TEST(Ranking, DefaultEntry)
{
    HighScoreEntry d = defaultscore();
    EXPECT_STREQ(d.name, "-- Nobody --");
    EXPECT_EQ(d.score, 0u);
    EXPECT_EQ(d.smash, 0u);
    EXPECT_EQ(d.time, 0.f);
    EXPECT_STREQ(d.date, "");
}

// Every slot starts as the default entry; the expected index 49 and counts take the table to have
// 50 slots. Any score or smash goes to the top, a full tie with the defaults replaces slot 49, and
// a time above the defaults' 0 loses.
TEST(Ranking, InsertAgainstDefaultTable)
{
    struct Case {
        HighScoreEntry e;
        bool inserted;
    } cases[] = {
        {entry(1, 0, 500.f), true},
        {entry(0, 3, 500.f), true},
        {entry(0, 0, 0.f), true},      // equal to slot 49: takes its place
        {entry(0, 0, 0.5f), false},    // loses on time
    };
    for (const Case &c : cases) {
        HighScoreEntry table[scoreslots];
        for (HighScoreEntry &t : table)
            t = defaultscore();
        insertscore(c.e, table);
        // The test entry keeps the name Ann and its date, so even the all-zero result differs from
        // the defaults and can be found.
        int found = -1;
        for (int i = 0; i < scoreslots; i++)
            if (same(table[i], c.e))
                found = i;
        if (c.inserted)
            EXPECT_EQ(found, c.e.score > 0 || c.e.smash > 0 ? 0 : 49) << c.e.score;
        else
            EXPECT_EQ(found, -1) << c.e.time;
        int nobody = 0;
        for (const HighScoreEntry &t : table)
            nobody += same(t, defaultscore());
        EXPECT_EQ(nobody, c.inserted ? 49 : 50);
    }
}

TEST(Ranking, InsertIntoFullTable)
{
    // Scores 1000, 990, ..., 510; slot 49 is (510, 5, 60).
    HighScoreEntry table[scoreslots];
    for (int i = 0; i < scoreslots; i++)
        table[i] = entry(1000 - 10 * i, 5, 60.f, "Old");
    // 995 lands in slot 1 because it ranks below 1000 and above 990; a tie with slot 49, or
    // anything better, pushes that old entry out.
    struct Case {
        HighScoreEntry e;
        int slot; // where it lands, -1 when the table stays as it was
    } cases[] = {
        {entry(995, 0, 0.f), 1},
        {entry(2000, 0, 0.f), 0},
        {entry(510, 5, 60.f, "New"), 49},   // a full tie with slot 49 replaces it
        {entry(510, 6, 99.f), 49},          // same score, better smash
        {entry(510, 5, 59.f), 49},          // same score and smash, faster
        {entry(510, 4, 1.f), -1},           // same score, worse smash
        {entry(510, 5, 61.f), -1},          // same score and smash, slower
        {entry(509, 99, 0.f), -1},
    };
    for (const Case &c : cases) {
        HighScoreEntry t[scoreslots];
        std::memcpy(t, table, sizeof t);
        insertscore(c.e, t);
        if (c.slot < 0) {
            // A refused entry must leave every byte of the table as it was.
            EXPECT_EQ(std::memcmp(t, table, sizeof t), 0) << c.e.score;
            continue;
        }
        EXPECT_TRUE(same(t[c.slot], c.e)) << c.e.score << " " << c.slot;
        // After an insertion the table stays in ranking order from top to bottom.
        for (int i = 0; i + 1 < scoreslots; i++)
            EXPECT_LE(comparescores(&t[i], &t[i + 1]), 0) << i;
        // Only the old slot 49 left the table.
        for (int i = 0; i < scoreslots - 1; i++) {
            bool kept = false;
            for (const HighScoreEntry &x : t)
                kept = kept || same(x, table[i]);
            EXPECT_TRUE(kept) << i;
        }
    }
}

TEST_F(ScoreFile, MissingFileGivesDefaultsAndSaveCreatesIt)
{
    // A missing file loads as a default table, and saving that creates a file of exactly
    // scorefilebytes.
    HighScoreEntry *table = loadscores(path.c_str());
    for (int i = 0; i < scoreslots; i++)
        EXPECT_TRUE(same(table[i], defaultscore())) << i;
    EXPECT_TRUE(savescores(table, path.c_str()));
    EXPECT_EQ(readfile().size(), (size_t)scorefilebytes);
    EXPECT_EQ(filesinfolder(), 1); // no temporary file left behind
}

TEST_F(ScoreFile, RoundTripWritesZeroCounts)
{
    HighScoreEntry *table = loadscores(path.c_str());
    for (int i = 0; i < scoreslots; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "P%d", i);
        table[i] = entry(5000 - i, (uint32_t)i, 1.5f * (float)i, name);
    }
    // Kept aside because the table pointer is replaced by loading the file again.
    std::vector<HighScoreEntry> kept(table, table + scoreslots);
    ASSERT_TRUE(savescores(table, path.c_str()));

    std::vector<unsigned char> bytes = readfile();
    ASSERT_EQ(bytes.size(), (size_t)scorefilebytes);
    for (int i = 0; i < scoreslots; i++) {
        EXPECT_EQ(std::memcmp(bytes.data() + i * scoreslotbytes, &kept[i], sizeof(HighScoreEntry)), 0) << i;
        int32_t skip;
        // Each slot is scoreslotbytes long and its skip count sits at offset 84, right after the
        // entry as addslot lays it out; saving writes every count as 0.
        std::memcpy(&skip, bytes.data() + i * scoreslotbytes + 84, 4);
        EXPECT_EQ(skip, 0) << i;
    }
    table = loadscores(path.c_str());
    for (int i = 0; i < scoreslots; i++)
        EXPECT_TRUE(same(table[i], kept[i])) << i;
    freescores(table);
}

TEST_F(ScoreFile, SkipCountsAreSkippedAndWrittenBackAsZero)
{
    std::vector<unsigned char> bytes;
    for (int i = 0; i < scoreslots; i++)
        addslot(bytes, entry(100 - i, 0, 0.f), i % 3 == 0 ? i * 7 : 0, i % 3 == 0 ? (size_t)i * 7 : 0);
    writefile(bytes);
    HighScoreEntry *table = loadscores(path.c_str());
    for (int i = 0; i < scoreslots; i++)
        EXPECT_TRUE(same(table[i], entry(100 - i, 0, 0.f))) << i;
    ASSERT_TRUE(savescores(table, path.c_str()));
    bytes = readfile();
    ASSERT_EQ(bytes.size(), (size_t)scorefilebytes);
    for (int i = 0; i < scoreslots; i++) {
        int32_t skip;
        std::memcpy(&skip, bytes.data() + i * scoreslotbytes + 84, 4);
        EXPECT_EQ(skip, 0) << i;
    }
}

TEST_F(ScoreFile, DamagedFiles)
{
    HighScoreEntry nobody = defaultscore();
    HighScoreEntry good = entry(42, 3, 7.f);
    // Name and date that fill their fields without a zero byte.
    HighScoreEntry unterminated = good;
    std::memset(unterminated.name, 'N', sizeof unterminated.name);
    std::memset(unterminated.date, 'D', sizeof unterminated.date);

    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
        int read; // slots that come from the file; the rest must be default entries
    };
    std::vector<Case> cases;
    // n good slots; slot k carries the given skip count and extra bytes.
    auto slots = [&](int n, int k = -1, int32_t skip = 0, size_t extra = 0) {
        std::vector<unsigned char> b;
        for (int i = 0; i < n; i++)
            addslot(b, good, i == k ? skip : 0, i == k ? extra : 0);
        return b;
    };
    // In slots(5, 2, _, 16) slot 2's count is followed by its 16 filler bytes and then slots 3 and
    // 4, so a count of exactly this reaches the end of the file.
    const int32_t after2of5 = 16 + 2 * scoreslotbytes; // bytes after slot 2's count in slots(5, 2, _, 16)
    cases.push_back({"empty", {}, 0});
    cases.push_back({"three slots", slots(3), 3});
    {
        std::vector<unsigned char> b = slots(3);
        // Two bytes short: the third entry is still read, and the broken count only ends the
        // reading.
        b.resize(b.size() - 2); // the third count is cut short
        cases.push_back({"count cut short", b, 3});
        b = slots(3);
        // Fifty bytes cannot hold a whole fourth entry, so only three are read.
        b.resize(b.size() + 50); // a fourth slot cut short
        cases.push_back({"entry cut short", b, 3});
    }
    {
        std::vector<unsigned char> b = slots(scoreslots);
        b.insert(b.end(), 1000, 0x55);
        cases.push_back({"trailing bytes", b, scoreslots});
    }
    // A count equal to the filler size lands on slot 3, so all five are read; in the cases below
    // slot 2 is kept and every slot after it dropped, whether the count is negative, huge, reaches
    // the end or goes past it.
    cases.push_back({"count to the next slot", slots(5, 2, 16, 16), 5});
    cases.push_back({"negative count", slots(5, 2, -88, 16), 3});
    cases.push_back({"huge count", slots(5, 2, 0x7FFFFFFF, 16), 3});
    cases.push_back({"count one past the end", slots(5, 2, after2of5 + 1, 16), 3});
    cases.push_back({"count to the very end", slots(5, 2, after2of5, 16), 3});

    for (const Case &c : cases) {
        writefile(c.bytes);
        HighScoreEntry *table = loadscores(path.c_str());
        for (int i = 0; i < scoreslots; i++)
            EXPECT_TRUE(same(table[i], i < c.read ? good : nobody)) << c.what << " slot " << i;
        freescores(table);
    }

    // A slot whose name and date fill their fields with no zero byte loads with the last byte of
    // each field made a terminator, the score untouched and the rest of the table default.
    std::vector<unsigned char> b;
    addslot(b, unterminated, 0);
    writefile(b);
    HighScoreEntry *table = loadscores(path.c_str());
    EXPECT_EQ(std::strlen(table[0].name), sizeof table[0].name - 1);
    EXPECT_EQ(std::strlen(table[0].date), sizeof table[0].date - 1);
    EXPECT_EQ(table[0].score, 42u);
    EXPECT_TRUE(same(table[1], nobody));
    freescores(table);

    // Control bytes in names and dates are dropped: the text drawing would take the bytes after
    // them as operands, past the end of the text (a date ending in byte 2 or 5, a last name ending
    // in one). Bytes after the terminator stay as they were.
    struct Text {
        // Stored bytes and what loading keeps: 0x01, 0x02, 0x05, 0x07, tab and 0x1f are dropped,
        // while 0x7f and 0xa0 stay.
        std::string stored, kept;
    } names[] = {
        {"Ann\x05", "Ann"},
        {"\x02\x01", ""},
        {"A\x01\x07n\tn\x1f\x7f\xa0", "Ann\x7f\xa0"},
        {std::string(51, '\x05'), ""},
    }, dates[] = {
        {"2026-Dec-12 17:3\x05", "2026-Dec-12 17:3"},
        {"2026-Dec\x02" "12 17:30", "2026-Dec12 17:30"},
        {std::string(19, '\x02'), ""},
    };
    for (const Text &name : names)
        for (const Text &date : dates) {
            SCOPED_TRACE(name.kept + " / " + date.kept);
            HighScoreEntry stored = good;
            std::memcpy(stored.name, name.stored.data(), name.stored.size());
            size_t after = name.stored.size() + 1; // a byte after the terminator, where there is room
            stored.name[after - 1] = 0;
            if (after < sizeof stored.name)
                stored.name[after] = 'x';
            std::memcpy(stored.date, date.stored.data(), date.stored.size());
            b.clear();
            // Every slot carries the same bytes, so the names and dates can be checked in the last
            // slot and the marker byte in the first.
            for (int i = 0; i < scoreslots; i++)
                addslot(b, stored, 0);
            writefile(b);
            table = loadscores(path.c_str());
            EXPECT_EQ(std::string(table[scoreslots - 1].name), name.kept);
            EXPECT_EQ(std::string(table[scoreslots - 1].date), date.kept);
            // The field's last byte is left out, since loading turns it into a terminator as the
            // unterminated case shows.
            if (after < sizeof stored.name - 1) {
                EXPECT_EQ(table[0].name[after], 'x');
            }
            EXPECT_EQ(table[0].score, 42u);
            freescores(table);
        }
}

TEST_F(ScoreFile, FailedSaveKeepsTheOldFile)
{
    HighScoreEntry *table = loadscores(path.c_str());
    table[0] = entry(777, 7, 7.f);
    ASSERT_TRUE(savescores(table, path.c_str()));
    std::vector<unsigned char> before = readfile();

    // The disk fills up half-way through the write.
    rlimit old;
    // A file size limit of 1000 bytes makes writes beyond it fail, and ignoring SIGXFSZ keeps the
    // process alive so the write returns an error instead.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 1000;
    void (*oldhandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    table = loadscores(path.c_str());
    table[0] = entry(999, 9, 9.f);
    bool saved = savescores(table, path.c_str());
    // The limit and the handler are restored before any check, so a failed expectation cannot
    // leave them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldhandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(readfile(), before);
    EXPECT_EQ(filesinfolder(), 1);

    // A folder that cannot be written into (root may write anywhere, so only checked as a user).
    if (geteuid() != 0) {
        // Without write permission on the folder no file can be created or renamed in it.
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        table = loadscores(path.c_str());
        table[0] = entry(999, 9, 9.f);
        EXPECT_FALSE(savescores(table, path.c_str()));
        // Restored so the old file can be read and TearDown can remove the folder.
        chmod(folder.c_str(), 0755);
        EXPECT_EQ(readfile(), before);
    }

    // A folder that does not exist: nothing is written and the table is still released.
    table = loadscores(path.c_str());
    EXPECT_FALSE(savescores(table, (folder + "/missing/hiscores.dat").c_str()));
    EXPECT_EQ(filesinfolder(), 1);
}

// Reading smash.log back and replaying its smashes: real logs from scripted games, logs cut off or
// damaged in the middle, and every smash of a few long games replayed against its record.
#include "rules/smashread.h"
#include "rules/smashreplay.h"
#include "game/smashlog.h"
#include "game_fixture.h"
#include "game_script.h"

#include <set>

using namespace gametest;

namespace {

// Game and player seeds of three long scripted games; together their smashes have chains of up to
// five passes, squares of colours 1 to 5 and a raised multiplier.
const uint32_t longgames[][2] = {{103, 24}, {115, 108}, {124, 171}};

std::vector<unsigned char> playlog(std::initializer_list<int> games)
{
    TempDir tmp;
    for (int g : games)
        gamescript::playgame(longgames[g][0], longgames[g][1]);
    // readfile runs before tmp is destroyed at the end of the statement, so the log is read while
    // the temporary directory still exists; the games run one after another, and the bytes are
    // what smash.log holds after the last one.
    return readfile("smash.log");
}

// ASSERT_NE in a void function returns at once when the file cannot be opened, so nothing is
// written then.
void writefile(const std::string &name, const std::vector<unsigned char> &bytes)
{
    std::FILE *f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Records and reader messages are kept apart, each in the order readsmash gave them.
struct ReadResult {
    std::vector<SmashRecord> records;
    std::vector<std::string> messages;
};

// Feeds raw log bytes through a SmashReader as a stream and collects everything it reports, so
// tests can damage bytes in memory without writing files.
ReadResult readall(const std::vector<unsigned char> &bytes)
{
    ReadResult out;
    std::FILE *f = fmemopen(const_cast<unsigned char *>(bytes.data()), bytes.size(), "rb");
    // Empty input is read from an empty temporary file instead of the memory stream.
    if (bytes.empty())
        f = std::tmpfile();
    SmashReader reader;
    readsmashfrom(reader, f);
    SmashRecord rec;
    std::string message;
    // readsmash returns a positive status for a record, a negative one with a message for a
    // problem, and 0 at the end, which stops the loop.
    for (int status; (status = readsmash(reader, &rec, &message)) != 0;) {
        if (status > 0)
            out.records.push_back(rec);
        else
            out.messages.push_back(message);
    }
    return out;
}

// Start offsets of the records of a log, by the test's own parser.
std::vector<size_t> offsets(const std::vector<LogRecord> &recs)
{
    std::vector<size_t> at;
    size_t o = 0;
    for (const LogRecord &r : recs) {
        at.push_back(o);
        // Each record is a 24-byte header, 24 bytes per event, then its board bytes; a record with
        // 2 events and a 300-byte board spans 24 + 48 + 300 = 372 bytes, so the next starts 372
        // further on.
        o += 24 + 24 * r.events.size() + r.board.size();
    }
    return at;
}

// Equal only with the same count and, in order, the same six compared fields; any other SmashEvent
// member is not compared.
bool sameevents(const std::vector<SmashEvent> &a, const std::vector<SmashEvent> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].value != b[i].value || a[i].kind != b[i].kind || a[i].length != b[i].length ||
            a[i].chain != b[i].chain || a[i].multiplier != b[i].multiplier || a[i].points != b[i].points)
            return false;
    return true;
}

// The log of all three long games is played once for the suite and shared; tests that damage it
// work on copies.
class SmashRead : public testing::Test {
protected:
    static void SetUpTestSuite() { log = new std::vector<unsigned char>(playlog({0, 1, 2})); }
    static void TearDownTestSuite() { delete log; }
    static std::vector<unsigned char> *log;
};
std::vector<unsigned char> *SmashRead::log;

} // namespace

TEST_F(SmashRead, EveryRecordOfARealLog)
{
    std::vector<LogRecord> expected = parselog(*log);
    ASSERT_GT(expected.size(), 50u);
    ReadResult got = readall(*log);
    // On failure the first message is printed; it is only read when messages is not empty.
    EXPECT_TRUE(got.messages.empty()) << got.messages[0];
    ASSERT_EQ(got.records.size(), expected.size());
    std::vector<size_t> at = offsets(expected);
    int repeats = 0;
    for (size_t i = 0; i < expected.size(); i++) {
        const SmashRecord &r = got.records[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(r.offset, at[i]);
        EXPECT_EQ(r.columns, expected[i].columns);
        EXPECT_EQ(r.rows, expected[i].rows);
        EXPECT_EQ(r.column, expected[i].column);
        EXPECT_EQ(r.total, expected[i].total);
        EXPECT_EQ(r.time, expected[i].time);
        EXPECT_TRUE(sameevents(r.events, expected[i].events));
        EXPECT_EQ(r.board, expected[i].board);
        // A record counts as a smash exactly when its total is nonzero.
        EXPECT_EQ(issmash(r), r.total != 0);
        repeats += !issmash(r);
    }
    // Every landing that scores nothing after a smash repeats its events with total 0.
    EXPECT_GT(repeats, 0);
}

TEST_F(SmashRead, EmptyAndMissingLogs)
{
    // An empty log yields no records and no messages, so an empty file is not reported as damage.
    EXPECT_TRUE(readall({}).records.empty());
    EXPECT_TRUE(readall({}).messages.empty());
    SmashReader reader;
    // A path that cannot be opened makes opensmashlog return false.
    EXPECT_FALSE(opensmashlog(reader, "/nonexistent/smash.log"));
}

TEST_F(SmashRead, CutOffLastRecord)
{
    std::vector<LogRecord> recs = parselog(*log);
    std::vector<size_t> at = offsets(recs);
    size_t last = at.back();
    struct Case {
        const char *where;
        size_t keep; // bytes of the last record left
    } cases[] = {{"inside the header", 10}, {"after the header", 24}, {"inside the events", 30},
                 {"inside the board", log->size() - last - 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        std::vector<unsigned char> cut(log->begin(), log->begin() + (ptrdiff_t)(last + c.keep));
        ReadResult got = readall(cut);
        // Every earlier record still reads; the cut one yields a single message naming its start
        // offset and "cut off".
        EXPECT_EQ(got.records.size(), recs.size() - 1);
        ASSERT_EQ(got.messages.size(), 1u);
        EXPECT_NE(got.messages[0].find("offset " + std::to_string(last) + ":"), std::string::npos) << got.messages[0];
        EXPECT_NE(got.messages[0].find("cut off"), std::string::npos) << got.messages[0];
    }
}

TEST_F(SmashRead, DamagedRecordInTheMiddle)
{
    std::vector<LogRecord> recs = parselog(*log);
    std::vector<size_t> at = offsets(recs);
    // The damaged record k is in the middle, so intact records lie on both sides of it.
    size_t k = recs.size() / 2, bad = at[k], next = at[k + 1];
    struct Case {
        const char *what;
        void (*damage)(std::vector<unsigned char> &, size_t at);
        size_t lost; // records that cannot be read
    } cases[] = {
        {"event kind", [](std::vector<unsigned char> &b, size_t o) { b[o + 24 + 4] = 77; }, 1},
        {"event count", [](std::vector<unsigned char> &b, size_t o) { b[o + 20] = 0xF0, b[o + 22] = 1; }, 1},
        {"well size", [](std::vector<unsigned char> &b, size_t o) { b[o + 3] = 0x80; }, 1},
        {"board wall", [](std::vector<unsigned char> &b, size_t o) {
             // The event count gives where the board starts: 24 + 24 * n bytes past the record's
             // start; that first board byte is set to 0.
             uint32_t n = le32(&b[o + 20]);
             b[o + 24 + 24 * n] = 0;
         }, 1},
        {"bytes zeroed across two records", [](std::vector<unsigned char> &b, size_t o) {
             // Zeroing bytes 100 to 500 past the start runs on into record k + 1, so two records
             // are lost.
             std::fill(b.begin() + (ptrdiff_t)o + 100, b.begin() + (ptrdiff_t)o + 500, 0);
         }, 2},
        {"bytes inserted", [](std::vector<unsigned char> &b, size_t o) {
             // Seven bytes pushed into the first event move every later offset by 7.
             b.insert(b.begin() + (ptrdiff_t)o + 30, {1, 2, 3, 4, 5, 6, 7});
         }, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> bytes = *log;
        c.damage(bytes, bad);
        ReadResult got = readall(bytes);
        ASSERT_EQ(got.messages.size(), 1u);
        EXPECT_NE(got.messages[0].find("offset " + std::to_string(bad) + ": damaged record"), std::string::npos)
            << got.messages[0];
        ASSERT_EQ(got.records.size(), recs.size() - c.lost);
        // Everything before is read as it was, and reading goes on at the next intact record.
        for (size_t i = 0; i < k; i++)
            EXPECT_EQ(got.records[i].offset, at[i]);
        const SmashRecord &after = got.records[k];
        // The shift is 7 for the insertion and 0 for the damage that changes no length.
        size_t shift = bytes.size() - log->size();
        // Reading resumes at the first intact record, k + lost, found at its old offset moved by
        // the shift.
        EXPECT_EQ(after.offset, at[k + c.lost] + shift);
        EXPECT_TRUE(sameevents(after.events, recs[k + c.lost].events));
        EXPECT_EQ(got.records.back().board, recs.back().board);
        if (c.lost == 1) {
            // With one record lost, the message also names where reading resumed: the next
            // record's offset plus the shift.
            EXPECT_NE(got.messages[0].find("record at offset " + std::to_string(next + shift)), std::string::npos)
                << got.messages[0];
        }
    }
}

TEST_F(SmashRead, SeekReturnsToARecord)
{
    std::vector<LogRecord> recs = parselog(*log);
    std::vector<size_t> at = offsets(recs);
    TempDir tmp;
    // Seeking needs a real file, so the log is written into a temporary directory and opened by
    // name.
    writefile("smash.log", *log);
    SmashReader reader;
    ASSERT_TRUE(opensmashlog(reader, "smash.log"));
    SmashRecord rec;
    std::string message;
    // Jumps to the last record, then back to record 3 and the start, so seeking must work
    // backwards as well as forwards.
    for (size_t i : {recs.size() - 1, (size_t)3, (size_t)0}) {
        ASSERT_TRUE(seeksmash(reader, at[i]));
        ASSERT_EQ(readsmash(reader, &rec, &message), 1);
        EXPECT_EQ(rec.offset, at[i]);
        EXPECT_EQ(rec.board, recs[i].board);
    }
}

TEST(SmashReplayTest, EverySmashOfLongGamesReplays)
{
    // Plays the three games afresh, since this plain TEST has no suite fixture.
    std::vector<unsigned char> log = playlog({0, 1, 2});
    ReadResult got = readall(log);
    ASSERT_TRUE(got.messages.empty());
    int smashes = 0;
    size_t longest = 0;
    bool raised = false;
    std::set<int> squares;
    for (const SmashRecord &rec : got.records) {
        if (!issmash(rec))
            continue;
        SCOPED_TRACE(rec.offset);
        smashes++;
        SmashReplay replay = replaysmash(rec);
        EXPECT_TRUE(replay.agrees) << replay.problem;
        // Each pass of the replay must match a pass counted by smashpasses, and the passes' events
        // laid end to end must equal the logged events.
        EXPECT_EQ((int32_t)replay.passes.size(), smashpasses(rec));
        std::vector<SmashEvent> events;
        for (const ReplayPass &p : replay.passes)
            events.insert(events.end(), p.events.begin(), p.events.end());
        EXPECT_TRUE(sameevents(events, rec.events));
        if (!replay.passes.empty()) {
            // The first pass shows the board before any clearing, which is the board the record
            // logged.
            EXPECT_EQ(replay.passes[0].board, rec.board);
        }
        longest = std::max(longest, replay.passes.size());
        for (const SmashEvent &e : rec.events) {
            // Kind 5 marks a square, and its value is the colour collected here.
            if (e.kind == 5)
                squares.insert(e.value);
            raised = raised || e.multiplier > 1;
        }
    }
    EXPECT_GT(smashes, 50);
    // The games cover what a replay must get right.
    EXPECT_GE(longest, 4u);
    EXPECT_GE(squares.size(), 4u);
    EXPECT_TRUE(raised);
}

// A hand-made smash: a vertical run of 1 clears, the 2 above it falls and completes a row of 2.
TEST(SmashReplayTest, PassesShowTheBoardBeforeEachPassAndItsBursts)
{
    // Set as playgame does, since the game times the piece's fall in pixels.
    screenheight = 1000;
    TempDir tmp;
    GameState s = newgame(12, 25);
    // Strings run from the top row down to row 1; string index 2 is column 3, so column 3 holds 5,
    // 1, 1, 1, 2 from row 1 up.
    setboard(s, {"..2.......", //
                 "..1.......", //
                 "..1.......", //
                 "221.......", //
                 "345......."});
    SmashEvent first{1, {}, 1, 3, 1, 1, 4};
    // The second event scores 5 * 2 * 2 = 20, and 4 + 20 below equals the two events' points
    // added.
    SmashEvent second{2, {}, 2, 3, 2, 1, 5 * 2 * 2};
    arrayadd(&s.smashes, &first);
    arrayadd(&s.smashes, &second);
    writesmashlog(s.smashes, s.columns, s.rows, s.colour, 3, 4 + 20, 12.5f, "smash.log");
    freegame(s);

    ReadResult got = readall(readfile("smash.log"));
    ASSERT_EQ(got.records.size(), 1u);
    const SmashRecord &rec = got.records[0];
    SmashReplay replay = replaysmash(rec);
    ASSERT_TRUE(replay.agrees) << replay.problem;
    ASSERT_EQ(replay.passes.size(), 2u);
    // Boards and burst maps are column-major: cell (c, r) is at c * rows + r.
    auto at = [&](const std::vector<uint8_t> &g, int32_t c, int32_t r) { return g[(size_t)c * rec.rows + r]; };
    const ReplayPass &p1 = replay.passes[0], &p2 = replay.passes[1];
    int burst1 = 0, burst2 = 0;
    for (int32_t c = 0; c < rec.columns; c++)
        for (int32_t r = 0; r < rec.rows; r++) {
            burst1 += at(p1.bursts, c, r);
            burst2 += at(p2.bursts, c, r);
        }
    EXPECT_EQ(burst1, 3);
    // The three 1s at rows 2 to 4 of column 3 burst in the first pass.
    EXPECT_TRUE(at(p1.bursts, 3, 2) && at(p1.bursts, 3, 3) && at(p1.bursts, 3, 4));
    EXPECT_EQ(p1.board, rec.board);
    // The 2 has fallen onto the 5 and completes the row; the bursts are its three gems.
    EXPECT_EQ(at(p2.board, 3, 2), 2);
    // The 2 that stood at row 5 falls three rows to row 2, leaving row 5 empty.
    EXPECT_EQ(at(p2.board, 3, 5), 0);
    EXPECT_EQ(burst2, 3);
    EXPECT_TRUE(at(p2.bursts, 1, 2) && at(p2.bursts, 2, 2) && at(p2.bursts, 3, 2));
    EXPECT_EQ(p1.events.size(), 1u);
    EXPECT_EQ(p2.events.size(), 1u);
}

TEST(SmashReplayTest, ARecordThatDoesNotReplaySaysWhy)
{
    // Takes the first smash of one game and checks it replays before each change is tried on a
    // copy.
    std::vector<unsigned char> log = playlog({0});
    ReadResult got = readall(log);
    SmashRecord rec;
    for (const SmashRecord &r : got.records)
        if (issmash(r)) {
            rec = r;
            break;
        }
    ASSERT_TRUE(replaysmash(rec).agrees);
    struct Case {
        const char *what;
        void (*change)(SmashRecord &);
        const char *says;
    } cases[] = {
        {"points", [](SmashRecord &r) { r.events[0].points += 1; }, "event 1 replays as"},
        {"total", [](SmashRecord &r) { r.total += 1; }, "the replay scores"},
        {"extra event", [](SmashRecord &r) { r.events.push_back(r.events.back()); }, "events, the log has"},
        {"board emptied", [](SmashRecord &r) {
             // Clears every cell between the walls above the floor, so the replay finds nothing to
             // clear.
             for (int32_t c = 1; c < r.columns - 1; c++)
                 for (int32_t row = 1; row < r.rows; row++)
                     r.board[(size_t)c * r.rows + row] = 0;
         }, "the replay finds 0 events"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SmashRecord changed = rec;
        c.change(changed);
        SmashReplay replay = replaysmash(changed);
        EXPECT_FALSE(replay.agrees);
        EXPECT_NE(replay.problem.find(c.says), std::string::npos) << replay.problem;
    }
}

// The game's rules without a display: a new game, the match pass and its scoring, key repeat,
// the piece phase, gravity, spawning and the smash log.
#include "game/game.h"
#include "game/smashlog.h"
#include "game_fixture.h"

#include <cmath>

using namespace gametest;

namespace {

struct GameTest : testing::Test {
    GameState s{};
    void SetUp() override
    {
        screenheight = 600; // 24-pixel cells: one pixel of descent per pixel time
        useclock();
        releaseallkeys();
        seedrandom(1);
        s = newgame(12, 25);
    }
    void TearDown() override { freegame(s); }

    // The board stands still and the next step runs the match pass.
    void resolvenext() { s.piecey = -1; }
};

} // namespace

TEST_F(GameTest, NewGameHasWallsAndNothingElse)
{
    EXPECT_EQ(s.cellw, 24);
    EXPECT_EQ(s.cellh, 24);
    int walls = 0;
    for (int32_t c = 0; c < 12; c++)
        for (int32_t r = 0; r < 25; r++) {
            walls += s.colour[c][r] == 9;
            EXPECT_EQ(s.snapshot[c][r], s.colour[c][r]);
            EXPECT_EQ(s.marktime[c][r], 0.0);
        }
    EXPECT_EQ(walls, 60);
    EXPECT_TRUE(wallsintact(s));
    EXPECT_EQ(s.piecey, -1);
    EXPECT_EQ(s.multiplier, 1u);
    EXPECT_EQ(s.score + s.bestsmash + s.smashscore + s.landingscore, 0u);
    EXPECT_EQ(s.next[0] | s.next[1] | s.next[2], 0);
    EXPECT_EQ(s.droparmed, 1);

    for (int32_t h : {1024, 1200}) {
        screenheight = h;
        GameState g = newgame(12, 25);
        EXPECT_EQ(g.cellh, h / 25) << h;
        EXPECT_EQ(g.cellw, g.cellh);
        freegame(g);
    }
}

TEST(GameLengthFactor, Table)
{
    const uint32_t expected[] = {1, 4, 10, 40, 100, 400, 1000, 4000};
    for (int32_t L = 3; L <= 10; L++)
        EXPECT_EQ(lengthfactor(L), expected[L - 3]) << L;
    // 10^11 * 4 wraps at 32 bits like every other point value.
    EXPECT_EQ(lengthfactor(25), (uint32_t)(100000000000ull % 4294967296ull));
}

namespace {

struct ScoreCase {
    const char *name;
    std::vector<std::string> board; // from the top down to row 1
    int32_t chainbefore;            // passes already made since the landing
    uint32_t multiplier;
    std::vector<SmashEvent> events; // value, kind, length, points checked; chain and multiplier too
    uint32_t multiplierafter;
};

SmashEvent ev(uint8_t v, int32_t kind, int32_t length, int32_t chain, uint32_t mult, uint32_t points)
{
    SmashEvent e{};
    e.value = v, e.kind = kind, e.length = length, e.chain = chain, e.multiplier = mult, e.points = points;
    return e;
}

} // namespace

TEST_F(GameTest, ScoringTable)
{
    const ScoreCase cases[] = {
        {"vertical three of 1", {"1", "1", "1"}, 0, 1, {ev(1, 1, 3, 1, 1, 4)}, 1},
        {"rising diagonal of 1", {"..1", ".12", "123"}, 0, 1, {ev(1, 3, 3, 1, 1, 12)}, 1},
        {"falling diagonal of 1", {"1..", "21.", "321"}, 0, 1, {ev(1, 4, 3, 1, 1, 16)}, 1},
        {"four horizontal 8 first pass", {"8888"}, 0, 1, {ev(8, 2, 4, 1, 1, 240)}, 1},
        {"four horizontal 8 second pass", {"8888"}, 1, 1, {ev(8, 2, 4, 2, 1, 480)}, 1},
        {"five in a row is one event", {"33333"}, 0, 1, {ev(3, 2, 5, 1, 1, 120)}, 1},
        {"six vertical, third pass, multiplier 3", {"2", "2", "2", "2", "2", "2"}, 2, 3,
         {ev(2, 1, 6, 3, 3, 5 * 1 * 40 * 4 * 3)}, 2 + 1},
        {"cross shares its centre",
         {"..4..", "..4..", "44444", "..4..", "..4.."}, 0, 1,
         {ev(4, 1, 5, 1, 1, 80), ev(4, 2, 5, 1, 1, 160)}, 1},
        {"square of 1 raises the multiplier after the pass", {"11", "11"}, 0, 2,
         {ev(1, 5, 0, 1, 2, 4 * 5 * 2)}, 6},
        {"2 x 3 block of 1: two runs, two squares, +8", {"11", "11", "11"}, 0, 1,
         {ev(1, 1, 3, 1, 1, 4), ev(1, 1, 3, 1, 1, 4), ev(1, 5, 0, 1, 1, 20), ev(1, 5, 0, 1, 1, 20)}, 9},
        {"square of 6 in the second pass", {"66", "66"}, 1, 1, {ev(6, 5, 0, 2, 1, 15 * 5 * 2)}, 1},
        {"two colours side by side do not run", {"121", "212"}, 0, 1, {}, 1},
        {"runs do not pass through walls", {"7.........", "7........7", "7........7"}, 0, 1,
         {ev(7, 1, 3, 1, 1, 20)}, 1},
    };
    for (const ScoreCase &k : cases) {
        SCOPED_TRACE(k.name);
        GameState g = newgame(12, 25);
        setboard(g, k.board);
        g.chain = k.chainbefore;
        g.multiplier = k.multiplier;
        g.time = 3.5;
        matchpass(g);
        ASSERT_EQ(g.smashes.count, k.events.size());
        uint32_t sum = 0;
        for (size_t i = 0; i < k.events.size(); i++) {
            const SmashEvent &got = arrayat<SmashEvent>(g.smashes, (uint32_t)i), &want = k.events[i];
            EXPECT_EQ(got.value, want.value) << i;
            EXPECT_EQ(got.kind, want.kind) << i;
            EXPECT_EQ(got.length, want.length) << i;
            EXPECT_EQ(got.chain, want.chain) << i;
            EXPECT_EQ(got.multiplier, want.multiplier) << i;
            EXPECT_EQ(got.points, want.points) << i;
            EXPECT_EQ(got.unused[0] | got.unused[1] | got.unused[2], 0);
            sum += want.points;
        }
        EXPECT_EQ(g.score, sum);
        EXPECT_EQ(g.multiplier, k.multiplierafter);
        EXPECT_EQ(g.chain, k.chainbefore + 1);
        // Every gem with run bits is marked; nothing is cleared by the pass itself.
        for (int32_t c = 0; c < 12; c++)
            for (int32_t r = 0; r < 25; r++)
                if (g.runbits[c][r]) {
                    EXPECT_EQ(g.marktime[c][r], 3.5);
                }
        EXPECT_TRUE(wallsintact(g));
        freegame(g);
    }
}

TEST_F(GameTest, PointsWrapAtThirtyTwoBits)
{
    s.score = s.landingscore = 0xFFFFFFF0u;
    setboard(s, {"11", "11"});
    matchpass(s);
    EXPECT_EQ(s.score, 0xFFFFFFF0u + 20u);
    EXPECT_EQ(s.score, 4u);
}

// Square effects: which cells a square of each colour marks, besides its own four.
TEST_F(GameTest, SquareEffectsMarkTheirRegions)
{
    struct Effect {
        uint8_t value;
        bool (*marked)(int32_t c, int32_t r); // square at columns 4..5, rows 6..7
    };
    const Effect effects[] = {
        {3, [](int32_t c, int32_t r) { return c >= 3 && c <= 6 && r >= 5 && r <= 8; }},
        {4, [](int32_t, int32_t r) { return r == 6 || r == 7; }},
        {5, [](int32_t c, int32_t) { return c == 4 || c == 5; }},
        {6, [](int32_t c, int32_t r) { return c >= 2 && c <= 7 && r >= 4 && r <= 9; }},
        {7, [](int32_t c, int32_t r) { return r == 6 || r == 7 || c == 4 || c == 5; }},
        {8, [](int32_t c, int32_t r) { return (c + r) % 2 == 1 || (c >= 4 && c <= 5 && r >= 6 && r <= 7); }},
    };
    for (const Effect &e : effects) {
        SCOPED_TRACE((int)e.value);
        GameState g = newgame(12, 25);
        g.time = 2.0;
        g.colour[4][6] = g.colour[5][6] = g.colour[4][7] = g.colour[5][7] = e.value;
        matchpass(g);
        ASSERT_EQ(g.smashes.count, 1u);
        for (int32_t c = 0; c < 12; c++)
            for (int32_t r = 0; r < 25; r++)
                EXPECT_EQ(g.marktime[c][r] == 2.0, e.marked(c, r)) << c << "," << r;
        freegame(g);
    }
}

TEST_F(GameTest, SquareOfTwoClearsEveryTwo)
{
    setboard(s, {"22.3..2...", "22.31.5..."});
    resolvenext();
    gamestep(s, 0.01);
    for (int32_t c = 1; c < 11; c++)
        for (int32_t r = 1; r < 25; r++)
            EXPECT_NE(s.colour[c][r], 2) << c << "," << r;
    EXPECT_EQ(s.colour[4][2], 3);
    EXPECT_EQ(s.smashes.count, 1u);
    EXPECT_EQ(s.score, 5u * 5u);
}

TEST_F(GameTest, SquareOfFiveAtTheWallLeavesTheWalls)
{
    setboard(s, {"55", "55"});
    resolvenext();
    gamestep(s, 0.01);
    for (int32_t r = 1; r < 25; r++) {
        EXPECT_EQ(s.colour[1][r], 0);
        EXPECT_EQ(s.colour[2][r], 0);
    }
    EXPECT_TRUE(wallsintact(s));
    EXPECT_EQ(s.cleared[1][1], 5);
}

TEST_F(GameTest, SmashesKeepTheLatestScoringSmash)
{
    setboard(s, {"1", "1", "1"});
    s.time = 1.0;
    matchpass(s);
    ASSERT_EQ(s.smashes.count, 1u);
    // A landing that scores nothing keeps the list.
    s.landingscore = s.score;
    s.chain = 0;
    for (int32_t r = 1; r <= 3; r++)
        s.colour[1][r] = 0;
    s.time = 2.0;
    matchpass(s);
    EXPECT_EQ(s.smashes.count, 1u);
    // The first event of the next scoring smash replaces it.
    s.chain = 0;
    setboard(s, {"..8", "..8", "..8"});
    matchpass(s);
    ASSERT_EQ(s.smashes.count, 1u);
    EXPECT_EQ(arrayat<SmashEvent>(s.smashes, 0).value, 8);
}

TEST_F(GameTest, KeyRepeatTiming)
{
    // Frames of 7 ms with the key held for half a second: at the press, then past 0.19, 0.23, ...
    press(VK_LEFT, true);
    double start = now;
    std::vector<double> fired;
    for (int frame = 0; frame * 0.007 < 0.5; frame++) {
        now = start + frame * 0.007;
        if (keyrepeat(VK_LEFT))
            fired.push_back(frame * 0.007);
    }
    const double expected[] = {0.0, 0.196, 0.231, 0.273, 0.315, 0.357, 0.392, 0.434, 0.476};
    ASSERT_EQ(fired.size(), std::size(expected));
    for (size_t i = 0; i < fired.size(); i++)
        EXPECT_NEAR(fired[i], expected[i], 1e-9) << i;

    // Released, it resets; a single long frame fires at most once.
    press(VK_LEFT, false);
    EXPECT_FALSE(keyrepeat(VK_LEFT));
    press(VK_LEFT, true);
    EXPECT_TRUE(keyrepeat(VK_LEFT));
    now += 5.0;
    EXPECT_TRUE(keyrepeat(VK_LEFT));
    EXPECT_TRUE(keyrepeat(VK_LEFT)); // 5 s is past every threshold up to the 100th
}

TEST_F(GameTest, GameStartsWithoutInput)
{
    EXPECT_FALSE(gamestep(s, 0.016));
    EXPECT_EQ(s.piecey, 22); // the empty piece is spawned...
    EXPECT_EQ(s.piece[0] | s.piece[1] | s.piece[2], 0);
    uint8_t first[3] = {s.next[0], s.next[1], s.next[2]};
    for (uint8_t v : first) {
        EXPECT_GE(v, 1);
        EXPECT_LE(v, 8);
    }
    EXPECT_FALSE(gamestep(s, 0.016));
    EXPECT_EQ(s.piecey, -1); // ...and discarded
    EXPECT_FALSE(gamestep(s, 0.016));
    EXPECT_EQ(s.piecey, 22);
    EXPECT_EQ(s.piecex, 6);
    EXPECT_EQ(s.pieceoffset, 23);
    EXPECT_EQ(s.droparmed, 0);
    EXPECT_EQ(0, std::memcmp(s.piece, first, 3));
    EXPECT_EQ(s.smashes.count, 0u);
}

namespace {

// Plays until a real piece is in play.
void startpiece(GameState &s)
{
    for (int i = 0; i < 3; i++)
        gamestep(s, 0.001);
    ASSERT_EQ(s.piecey, 22);
}

} // namespace

TEST_F(GameTest, PieceFallsPixelByPixelAndFasterWhenDropped)
{
    // Enter held since before the spawn does not drop the piece: it must be released first.
    press(VK_RETURN, true);
    startpiece(s);
    // A pixel at once, then one per 0.05 s (a little less as game time passes): 0.09 s gives two.
    gamestep(s, 0.09);
    EXPECT_EQ(s.pieceoffset, 21);
    EXPECT_EQ(s.piecey, 22);
    EXPECT_EQ(s.droparmed, 0);
    // A zero-length step moves nothing.
    gamestep(s, 0.0);
    EXPECT_EQ(s.pieceoffset, 21);

    press(VK_RETURN, false);
    gamestep(s, 0.0);
    EXPECT_EQ(s.droparmed, 1);
    press(VK_RETURN, true);
    gamestep(s, 0.1); // 1 ms per pixel: about four rows
    EXPECT_LE(s.piecey, 19);
    EXPECT_GE(s.piecey, 17);

    // Held through the landing, it does not drop the next piece.
    for (int i = 0; i < 100 && s.piecey >= 0; i++)
        gamestep(s, 0.1);
    EXPECT_EQ(s.colour[6][1] != 0, true);
    for (int i = 0; i < 100 && s.piecey < 0; i++)
        gamestep(s, 0.01);
    ASSERT_EQ(s.piecey, 22);
    int32_t offset = s.pieceoffset;
    gamestep(s, 0.09);
    EXPECT_EQ(s.piecey, 22);
    EXPECT_EQ(s.pieceoffset, offset - 2);
}

TEST_F(GameTest, MovesAndColourCycles)
{
    startpiece(s);
    uint8_t b = s.piece[0], m = s.piece[1], t = s.piece[2];
    press(VK_UP, true);
    gamestep(s, 0.0);
    press(VK_UP, false);
    EXPECT_EQ(s.piece[0], t);
    EXPECT_EQ(s.piece[1], b);
    EXPECT_EQ(s.piece[2], m);
    press(VK_DOWN, true);
    gamestep(s, 0.0);
    press(VK_DOWN, false);
    EXPECT_EQ(s.piece[0], b);
    EXPECT_EQ(s.piece[1], m);
    EXPECT_EQ(s.piece[2], t);

    // Only the three rows of the piece are checked, not the row above that its offset reaches into.
    s.piecey = 20;
    s.colour[5][23] = 3;
    press(VK_LEFT, true);
    gamestep(s, 0.0);
    press(VK_LEFT, false);
    gamestep(s, 0.0);
    EXPECT_EQ(s.piecex, 5);
    s.colour[4][22] = 3;
    press(VK_LEFT, true);
    gamestep(s, 0.0);
    press(VK_LEFT, false);
    gamestep(s, 0.0);
    EXPECT_EQ(s.piecex, 5);

    // Into the right wall: stops at column 10.
    press(VK_RIGHT, true);
    for (int i = 0; i < 40; i++) {
        now += 0.05;
        gamestep(s, 0.0);
    }
    EXPECT_EQ(s.piecex, 10);
}

TEST_F(GameTest, LandingInTheSpawnRowEndsTheGame)
{
    startpiece(s);
    for (int32_t r = 1; r <= 21; r++)
        s.colour[6][r] = (uint8_t)(1 + (r % 2)); // a column of alternating gems, no runs
    bool over = false;
    for (int i = 0; i < 100 && !over; i++)
        over = gamestep(s, 0.1);
    EXPECT_TRUE(over);
    EXPECT_EQ(s.piecey, -1);
    EXPECT_NE(s.colour[6][22], 0); // the landing is completed all the same
    EXPECT_EQ(s.snapshot[6][24], s.colour[6][24]);
}

TEST_F(GameTest, GemsFallAndStackSpreads)
{
    // Two stacked gems over a gap: the lower starts one step before the upper.
    s.colour[3][5] = 4;
    s.colour[3][6] = 6;
    resolvenext();
    gamestep(s, 0.02);
    ASSERT_EQ(s.falling.count, 1u);
    EXPECT_EQ(arrayat<FallingGem>(s.falling, 0).value, 4);
    gamestep(s, 0.02);
    ASSERT_EQ(s.falling.count, 2u);
    for (int i = 0; i < 5; i++) {
        gamestep(s, 0.02);
        ASSERT_EQ(s.falling.count, 2u);
        const FallingGem &a = arrayat<FallingGem>(s.falling, 0), &b = arrayat<FallingGem>(s.falling, 1);
        const FallingGem &upper = a.y > b.y ? a : b, &lower = a.y > b.y ? b : a;
        EXPECT_GE(upper.velocity, lower.velocity + 0.5f - 1e-5f);
        EXPECT_GT(upper.y, lower.y);
    }
    // A very long step moves a gem at most 0.95 rows.
    float before = arrayat<FallingGem>(s.falling, 0).y;
    gamestep(s, 10.0);
    if (s.falling.count > 0) {
        EXPECT_GE(arrayat<FallingGem>(s.falling, 0).y, before - 0.95f - 1e-5f);
    }
    for (int i = 0; i < 200 && s.falling.count > 0; i++)
        gamestep(s, 0.02);
    EXPECT_EQ(s.colour[3][1], 4);
    EXPECT_EQ(s.colour[3][2], 6);
}

TEST_F(GameTest, MultiplierDecaysAtSpawnUnlessKept)
{
    startpiece(s);
    s.multiplier = 3;
    resolvenext();
    gamestep(s, 0.01);
    EXPECT_EQ(s.multiplier, 2u);
    s.keepmultiplier = 1;
    resolvenext();
    gamestep(s, 0.01);
    EXPECT_EQ(s.multiplier, 2u);
    EXPECT_EQ(s.keepmultiplier, 0);
    s.multiplier = 1;
    resolvenext();
    gamestep(s, 0.01);
    EXPECT_EQ(s.multiplier, 1u);
}

TEST_F(GameTest, PanelCountersFollowTheSmash)
{
    s.landingscore = s.score = 100;
    s.bestsmash = 10;
    setboard(s, {"4", "4", "4"}); // 8 points
    resolvenext();
    gamestep(s, 0.01);
    EXPECT_EQ(s.smashscore, 8u);
    EXPECT_EQ(s.bestsmash, 10u);
    setboard(s, {"888"}); // second pass: 30 * 2 * 2 = 120
    gamestep(s, 0.01);
    EXPECT_EQ(s.smashscore, 128u);
    EXPECT_EQ(s.bestsmash, 128u);
}

TEST_F(GameTest, SmashLogRecords)
{
    TempDir tmp;
    // Before anything has scored, no record.
    startpiece(s);
    EXPECT_TRUE(readfile("smash.log").empty());

    // A piece that completes a vertical run of three: the record holds the board as it landed.
    s.piece[0] = s.piece[1] = s.piece[2] = 5;
    s.piecex = 2;
    for (int i = 0; i < 400 && s.piecey >= 0; i++)
        gamestep(s, 0.1);
    for (int i = 0; i < 400 && s.piecey < 0; i++)
        gamestep(s, 0.01);
    uint32_t points = s.score;
    // A landing that scores nothing: the same events again, total 0.
    s.piece[0] = 1, s.piece[1] = 2, s.piece[2] = 3;
    s.piecex = 4;
    for (int i = 0; i < 400 && s.piecey >= 0; i++)
        gamestep(s, 0.1);
    for (int i = 0; i < 400 && s.piecey < 0; i++)
        gamestep(s, 0.01);

    std::vector<unsigned char> bytes = readfile("smash.log");
    std::vector<LogRecord> recs = parselog(bytes);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(bytes.size(), 2u * (324 + 24));
    EXPECT_EQ(recs[0].column, 2);
    EXPECT_EQ(recs[0].total, points);
    ASSERT_EQ(recs[0].events.size(), 1u);
    EXPECT_EQ(recs[0].events[0].points, 10u);
    EXPECT_EQ(recs[0].events[0].kind, 1);
    EXPECT_EQ(recs[0].board[2 * 25 + 3], 5); // the landed piece is in the board block
    EXPECT_EQ(recs[0].board[0], 9);
    EXPECT_EQ(recs[1].total, 0u);
    EXPECT_EQ(recs[1].column, 4);
    EXPECT_EQ(recs[1].events[0].points, recs[0].events[0].points);
    EXPECT_EQ(recs[1].board[2 * 25 + 1], 0);
    EXPECT_EQ(recs[1].board[4 * 25 + 1], 1);
    EXPECT_GT(recs[1].time, recs[0].time);
}

TEST_F(GameTest, SmashLogThatCannotBeOpenedIsDropped)
{
    TempDir tmp;
    setboard(s, {"1", "1", "1"});
    matchpass(s);
    std::filesystem::create_directory("smash.log"); // a directory cannot be opened for appending
    writesmashlog(s.smashes, s.columns, s.rows, s.snapshot, 1, 4, 1.0f, "smash.log");
    writesmashlog(s.smashes, s.columns, s.rows, s.snapshot, 1, 4, 1.0f, "missing/dir/smash.log");
    EXPECT_TRUE(std::filesystem::is_directory("smash.log"));
    Array empty;
    arrayinit(&empty, sizeof(SmashEvent));
    writesmashlog(empty, s.columns, s.rows, s.snapshot, 1, 0, 1.0f, "other.log");
    EXPECT_FALSE(std::filesystem::exists("other.log"));
    arrayfree(empty);
}

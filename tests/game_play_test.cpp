// Whole games without a display: a seeded random player on a controlled clock plays until game over,
// with the board's invariants checked after every step, and a replay reproduces the game exactly.
#include "game/game.h"
#include "game_fixture.h"

#include <random>

using namespace gametest;

namespace {

struct GameResult {
    uint32_t score = 0, bestsmash = 0;
    int steps = 0;
    bool over = false;
    std::vector<unsigned char> log;
};

int gemsinplay(const GameState &s) { return gemcount(s) + (int)s.falling.count; }

// Gems that the clear pass of the step just made removed.
int clearednow(const GameState &s)
{
    int n = 0;
    for (int32_t c = 0; c < s.columns; c++)
        for (int32_t r = 0; r < s.rows; r++)
            n += s.marktime[c][r] == s.time && s.cleared[c][r] >= 1 && s.cleared[c][r] <= 8 && s.colour[c][r] == 0;
    return n;
}

// Plays one game in the current directory: the game's generator seeded with gameseed, the player's
// keys and frame lengths drawn from playerseed.
GameResult playgame(uint32_t gameseed, uint32_t playerseed)
{
    GameResult result;
    useclock(50.0);
    releaseallkeys();
    seedrandom(gameseed);
    std::mt19937 player(playerseed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    GameState s = newgame(12, 25);
    const int movekeys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN};

    for (int step = 0; step < 300000 && !result.over; step++) {
        // The player: arrow keys and Enter change now and then; frames mostly 1/60 s, sometimes long.
        for (int k : movekeys)
            if (unit(player) < 0.08)
                press(k, !keydown(k));
        if (unit(player) < 0.12)
            press(VK_RETURN, !keydown(VK_RETURN));
        double dt = unit(player) < 0.02 ? 0.25 : 1.0 / 60.0;
        now += dt;

        int before = gemsinplay(s);
        bool inplay = s.piecey >= 0;
        result.over = gamestep(s, dt);
        result.steps++;

        bool landed = inplay && s.piecey < 0 && (s.piece[0] | s.piece[1] | s.piece[2]) != 0;
        int expected = before + (landed ? 3 : 0) - clearednow(s);
        EXPECT_EQ(gemsinplay(s), expected) << "gems appeared or vanished at step " << step;
        EXPECT_TRUE(wallsintact(s)) << "step " << step;
        EXPECT_LE(s.piecey, s.rows - 3) << "step " << step;
        if (s.piecey >= 0) {
            EXPECT_GT(s.piecex, 0);
            EXPECT_LT(s.piecex, s.columns - 1);
        }
        if (!inplay) { // the panel counters are refreshed by every resolution step
            EXPECT_EQ(s.smashscore, s.score - s.landingscore);
            EXPECT_GE(s.bestsmash, s.smashscore);
        }
        if (testing::Test::HasFailure())
            break;
    }
    result.score = s.score;
    result.bestsmash = s.bestsmash;
    freegame(s);
    result.log = readfile("smash.log");
    return result;
}

} // namespace

TEST(GamePlay, SeededGameUntilGameOver)
{
    screenheight = 1080;
    for (uint32_t seed : {7u, 2024u}) {
        SCOPED_TRACE(seed);
        TempDir tmp;
        GameResult g = playgame(seed, seed * 31 + 1);
        ASSERT_TRUE(g.over) << "no game over after " << g.steps << " steps";
        EXPECT_GT(g.score, 0u);

        std::vector<LogRecord> recs = parselog(g.log);
        ASSERT_FALSE(recs.empty());
        float lasttime = 0.0f;
        for (size_t i = 0; i < recs.size(); i++) {
            const LogRecord &r = recs[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(r.columns, 12);
            EXPECT_EQ(r.rows, 25);
            EXPECT_GE(r.column, 1);
            EXPECT_LE(r.column, 10);
            EXPECT_GE(r.time, lasttime);
            lasttime = r.time;
            uint32_t sum = 0;
            for (const SmashEvent &e : r.events) {
                EXPECT_GE(e.value, 1);
                EXPECT_LE(e.value, 8);
                EXPECT_GE(e.kind, 1);
                EXPECT_LE(e.kind, 5);
                if (e.kind == 5)
                    EXPECT_EQ(e.length, 0);
                else
                    EXPECT_GE(e.length, 3);
                EXPECT_GE(e.chain, 1);
                EXPECT_GE(e.multiplier, 1u);
                sum += e.points;
            }
            if (r.total != 0) {
                EXPECT_EQ(r.total, sum);
            }
            for (int32_t c = 0; c < 12; c++)
                for (int32_t row = 0; row < 25; row++)
                    if (c == 0 || c == 11 || row == 0) {
                        EXPECT_EQ(r.board[c * 25 + row], 9);
                    }
        }
    }
}

TEST(GamePlay, ReplayGivesTheSameGame)
{
    screenheight = 768;
    GameResult a, b;
    {
        TempDir tmp;
        a = playgame(99, 5);
    }
    {
        TempDir tmp;
        b = playgame(99, 5);
    }
    ASSERT_TRUE(a.over);
    EXPECT_EQ(a.steps, b.steps);
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.bestsmash, b.bestsmash);
    EXPECT_FALSE(a.log.empty());
    EXPECT_TRUE(a.log == b.log);
}

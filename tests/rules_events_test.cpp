// The events a step reports, step by step: what the piece did, what the board did, in order. Links
// the rules alone.
#include "rules/rules.h"
#include "util/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using K = GameEventKind;

// A 12 x 25 game with 40-pixel cells and the board filled from a picture: rows from the top down,
// the last string is row 1, one character per column from column 1; '.' empty.
GameState game(const std::vector<std::string> &picture = {})
{
    GameState s = newgame(12, 25, 40, 7);
    for (size_t i = 0; i < picture.size(); i++)
        for (size_t j = 0; j < picture[i].size(); j++)
            s.colour[j + 1][picture.size() - i] = picture[i][j] == '.' ? 0 : (uint8_t)(picture[i][j] - '0');
    return s;
}

// Puts a piece of gems (bottom first) in column c, its bottom gem in row r, about to move a pixel.
void putpiece(GameState &s, int32_t c, int32_t r, uint8_t g0, uint8_t g1, uint8_t g2)
{
    s.piecex = c, s.piecey = r, s.pieceoffset = 0;
    s.piece[0] = g0, s.piece[1] = g1, s.piece[2] = g2;
    s.nextfall = s.time;
    s.droparmed = 1;
}

std::vector<K> kinds(const GameEvents &e, std::initializer_list<K> keep = {})
{
    std::vector<K> out;
    for (const GameEvent &g : e.list)
        if (keep.size() == 0 || std::find(keep.begin(), keep.end(), g.kind) != keep.end())
            out.push_back(g.kind);
    return out;
}

const GameEvent *find(const GameEvents &e, K kind)
{
    for (const GameEvent &g : e.list)
        if (g.kind == kind)
            return &g;
    return nullptr;
}

} // namespace

TEST(RulesEvents, PieceSteps)
{
    struct Case {
        const char *what;
        int32_t row;        // the piece's bottom row (1: resting on the floor)
        uint8_t keys;
        bool full;          // the column below the piece is full to just under it
        std::vector<K> expected;
        int32_t column;     // of the piece event
        uint8_t gems[3];    // of the piece event
    } cases[] = {
        {"left", 10, stepleft, false, {K::moved, K::piece}, 5, {1, 2, 3}},
        {"right", 10, stepright, false, {K::moved, K::piece}, 7, {1, 2, 3}},
        {"up cycles", 10, stepup, false, {K::cycled, K::piece}, 6, {3, 1, 2}},
        {"down cycles", 10, stepdown, false, {K::cycled, K::piece}, 6, {2, 3, 1}},
        {"drop", 10, stepdrop, false, {K::piece, K::fastdrop}, 6, {1, 2, 3}},
        {"nothing", 10, 0, false, {K::piece}, 6, {1, 2, 3}},
        {"landing", 1, 0, false, {K::piece, K::cell, K::cell, K::cell, K::landed}, 6, {1, 2, 3}},
        {"topping out", 22, 0, true, {K::piece, K::cell, K::cell, K::cell, K::landed, K::gameover}, 6, {1, 2, 3}},
    };
    for (const Case &c : cases) {
        GameState s = game();
        if (c.full)
            for (int32_t r = 1; r < c.row; r++)
                s.colour[6][r] = (uint8_t)(4 + r % 2);
        putpiece(s, 6, c.row, 1, 2, 3);
        GameEvents e;
        bool over = gamestep(s, 0.001, c.keys, &e);
        EXPECT_EQ(kinds(e), c.expected) << c.what;
        EXPECT_EQ(over, c.full) << c.what;
        const GameEvent *p = find(e, K::piece);
        ASSERT_NE(p, nullptr) << c.what;
        EXPECT_EQ(p->column, c.column) << c.what;
        EXPECT_EQ(p->row, c.row) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(p->gems, p->gems + 3), std::vector<uint8_t>(c.gems, c.gems + 3)) << c.what;
        int i = 0;
        for (const GameEvent &g : e.list)
            if (g.kind == K::cell) {
                EXPECT_EQ(g.column, 6) << c.what;
                EXPECT_EQ(g.row, c.row + i) << c.what;
                EXPECT_EQ(g.value, i + 1) << c.what;
                i++;
            }
        freegame(s);
    }
}

TEST(RulesEvents, TwoPassSmashEndsWithItsRecordAndTheNextPiece)
{
    // Three 1s clear; the 2 above falls onto the two 2s below and they clear in the second pass.
    GameState s = game({"2", "1", "1", "1", "2", "2"});
    s.landingscore = s.score;
    std::vector<K> seen;
    std::vector<uint8_t> record;
    std::vector<uint32_t> passes;
    for (int step = 0; step < 200 && s.piecey < 0; step++) {
        GameEvents e;
        gamestep(s, 1.0 / 60, 0, &e);
        for (const GameEvent &g : e.list)
            if (g.kind == K::marked || g.kind == K::passcleared)
                passes.push_back(g.number);
        std::vector<K> k = kinds(e, {K::marked, K::cleared, K::passcleared, K::smash, K::spawned, K::bestsmash});
        seen.insert(seen.end(), k.begin(), k.end());
        if (!e.record.empty())
            record = e.record;
    }
    const std::vector<K> expected = {K::marked, K::cleared, K::cleared, K::cleared, K::passcleared, K::bestsmash,
                                     K::marked, K::cleared, K::cleared, K::cleared, K::passcleared, K::bestsmash,
                                     K::smash, K::spawned};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(passes, (std::vector<uint32_t>{1, 1, 2, 2}));
    // The record holds both passes' events, as smashrecord makes it from the state.
    ASSERT_GE(record.size(), 24u);
    EXPECT_EQ(record[20], 2); // two events
    EXPECT_EQ(record.size(), 24u + 2 * 24 + 12 * 25);
    freegame(s);
}

TEST(RulesEvents, SquaresOfEveryColour)
{
    for (uint8_t v = 1; v <= 8; v++) {
        std::string row(2, (char)('0' + v));
        GameState s = game({row, row});
        GameEvents e;
        gamestep(s, 1.0 / 60, 0, &e);
        const GameEvent *q = find(e, K::square);
        ASSERT_NE(q, nullptr) << (int)v;
        EXPECT_EQ(q->value, v);
        EXPECT_EQ(q->column, 1);
        EXPECT_EQ(q->row, 1);
        // Only a square of the first colour raises the multiplier (by four).
        const GameEvent *m = find(e, K::multiplier);
        EXPECT_EQ(m != nullptr, v == 1) << (int)v;
        if (m) {
            EXPECT_EQ(m->number, 5u);
        }
        freegame(s);
    }
}

TEST(RulesEvents, NothingOutsideTheGameChangesItsPieces)
{
    // The same seed gives the same pieces whatever else draws from the run's generator meanwhile
    // (a tile set made again for a new screen size did) and whatever the cell size.
    GameState a = newgame(12, 25, 40, 99), b = newgame(12, 25, 20, 99);
    for (int i = 0; i < 4; i++) {
        gamestep(a, 0.01, 0, nullptr);
        seedrandom(12345);
        for (int j = 0; j < 100; j++)
            nextrandom();
        gamestep(b, 0.01, 0, nullptr);
    }
    EXPECT_EQ(a.random, b.random);
    EXPECT_EQ(std::string(a.next, a.next + 3), std::string(b.next, b.next + 3));
    EXPECT_NE(a.random, 99u);
    freegame(a);
    freegame(b);
}

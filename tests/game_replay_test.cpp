// Replays without a display: a recorded game plays again to the same result and smash.log, the file
// bytes come back exactly, and damaged or hostile files are refused or play to another game.
#include "game/replay.h"
#include "game_fixture.h"

#include <zlib.h>

#include <cmath>
#include <functional>
#include <random>

using namespace gametest;

namespace {

struct Recorded {
    Replay replay;
    uint32_t score = 0, bestsmash = 0;
    double time = 0.0;
    bool over = false;
    std::vector<unsigned char> log;
};

// A seeded player on the controlled clock, recorded as the main loop records: arrow keys and Enter
// change now and then, frames are mostly a sixtieth of a second with some long ones, and Shift
// slows some of the resolution frames.
Recorded recordgame(uint32_t gameseed, uint32_t playerseed)
{
    TempDir tmp;
    Recorded g;
    useclock(50.0);
    int64_t clockticks = 0;
    releaseallkeys();
    seedrandom(gameseed);
    std::mt19937 player(playerseed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    GameState s = newgame(12, 25);
    {
        ReplayRecorder recorder(s, 1234);
        const int movekeys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN};
        for (int step = 0; step < 300000 && !g.over; step++) {
            for (int k : movekeys)
                if (unit(player) < 0.08)
                    press(k, !keydown(k));
            if (unit(player) < 0.12)
                press(VK_RETURN, !keydown(VK_RETURN));
            // A clock counting nanoseconds: frame times are differences of its readings.
            double previous = now;
            clockticks += unit(player) < 0.02 ? 250000000 : 16666667 + (int64_t)(unit(player) * 100000);
            now = 50.0 + (double)clockticks * 1e-9;
            double frame = now - previous;
            double dt = s.piecey < 0 && unit(player) < 0.3 ? 0.1 * frame : frame;
            g.over = gamestep(s, dt);
            recordstep(recorder, dt, frame);
        }
        g.replay = recorder.replay;
    }
    g.score = s.score;
    g.bestsmash = s.bestsmash;
    g.time = s.time;
    freegame(s);
    g.log = readfile("smash.log");
    return g;
}

const Recorded &sample()
{
    static Recorded g = [] {
        screenheight = 1080;
        return recordgame(48, 48 * 31 + 1);
    }();
    return g;
}

std::string encoded() { return encodereplay(sample().replay); }

ReplayOutcome replaybytes(const std::string &bytes, std::string *why = nullptr)
{
    Replay r;
    if (!decodereplay(bytes.data(), bytes.size(), &r, why))
        return ReplayOutcome{};
    return replaygame(r, false);
}

uint32_t get32steps(const std::string &b)
{
    const unsigned char *p = (const unsigned char *)b.data() + 40;
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

void put32(std::string &bytes, size_t at, uint32_t v)
{
    const char four[4] = {(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)};
    bytes.replace(at, 4, four, 4);
}

} // namespace

TEST(GameReplay, PlaysAgainToTheSameGame)
{
    const Recorded &g = sample();
    ASSERT_TRUE(g.over);
    std::vector<LogRecord> records = parselog(g.log);
    bool square = false, multiplied = false;
    for (const LogRecord &r : records)
        for (const SmashEvent &e : r.events) {
            square |= e.kind == 5;
            multiplied |= e.multiplier > 1;
        }
    EXPECT_TRUE(square && multiplied) << "the sample game should score squares and the multiplier";

    {
        TempDir tmp; // a re-play writes no smash.log
        ReplayOutcome o = replaybytes(encoded());
        ASSERT_TRUE(o.valid) << o.why;
        EXPECT_TRUE(o.gameover);
        EXPECT_EQ(o.steps, g.replay.frames.size());
        EXPECT_EQ(o.score, g.score);
        EXPECT_EQ(o.bestsmash, g.bestsmash);
        EXPECT_EQ(o.time, g.time);
        EXPECT_TRUE(o.smashlog == g.log);
        EXPECT_FALSE(std::filesystem::exists("smash.log"));
    }
}

TEST(GameReplay, FileBytesComeBackExactly)
{
    const Replay &a = sample().replay;
    std::string bytes = encoded();
    Replay b;
    std::string why;
    ASSERT_TRUE(decodereplay(bytes.data(), bytes.size(), &b, &why)) << why;
    EXPECT_EQ(b.columns, 12);
    EXPECT_EQ(b.rows, 25);
    EXPECT_EQ(b.cell, 1080 / 25);
    EXPECT_EQ(b.tileseed, 1234u);
    EXPECT_EQ(b.gameseed, a.gameseed);
    ASSERT_EQ(b.frames.size(), a.frames.size());
    EXPECT_EQ(std::memcmp(b.frames.data(), a.frames.data(), a.frames.size() * 8), 0);
    EXPECT_TRUE(b.keys == a.keys);
    bool slow = false;
    for (size_t i = 0; i < a.keys.size(); i++)
        slow |= (a.keys[i] & stepslow) != 0;
    EXPECT_TRUE(slow) << "the sample should hold slow-motion steps";
}

TEST(GameReplay, DamagedFilesAreRefused)
{
    const std::string good = encoded();
    struct Case {
        const char *what;
        std::function<std::string(std::string)> damage;
    } cases[] = {
        {"empty", [](std::string) { return std::string(); }},
        {"header only", [](std::string b) { return b.substr(0, 48); }},
        {"truncated", [](std::string b) { return b.substr(0, b.size() - 7); }},
        {"padded", [](std::string b) { return b + "x"; }},
        {"wrong magic", [](std::string b) { b[0] = 'X'; return b; }},
        {"other format", [](std::string b) { put32(b, 4, replayformat + 1); return b; }},
        {"other rules", [](std::string b) { put32(b, 8, replayrules + 1); return b; }},
        {"no well", [](std::string b) { put32(b, 12, 0); return b; }},
        {"huge well", [](std::string b) { put32(b, 16, 100000); return b; }},
        {"no cells", [](std::string b) { put32(b, 20, 0); return b; }},
        {"negative cells", [](std::string b) { put32(b, 20, 0xFFFFFFF0u); return b; }},
        {"more steps than it holds", [](std::string b) { put32(b, 40, get32steps(b) + 1); return b; }},
        {"fewer steps than it holds", [](std::string b) { put32(b, 40, get32steps(b) - 1); return b; }},
        {"steps beyond the limit", [](std::string b) { put32(b, 40, replaymaxsteps + 1); return b; }},
        {"compressed bytes flipped", [](std::string b) { b.replace(60, 1, 1, (char)(b.at(60) ^ 0x55)); return b; }},
    };
    for (const Case &c : cases) {
        std::string bytes = c.damage(good), why;
        Replay r;
        EXPECT_FALSE(decodereplay(bytes.data(), bytes.size(), &r, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(GameReplay, DecompressionBombIsRefused)
{
    // A header announcing ten steps over a body that unpacks to 16 MB of zeros.
    std::string body(16u << 20, '\0');
    uLongf size = compressBound(body.size());
    std::string packed(size, '\0');
    ASSERT_EQ(compress2((Bytef *)packed.data(), &size, (const Bytef *)body.data(), body.size(), 1), Z_OK);
    packed.resize(size);
    std::string bytes = encoded().substr(0, 48);
    put32(bytes, 40, 10);
    put32(bytes, 44, (uint32_t)packed.size());
    bytes += packed;
    Replay r;
    std::string why;
    EXPECT_FALSE(decodereplay(bytes.data(), bytes.size(), &r, &why));
    EXPECT_NE(why.find("unpacks"), std::string::npos) << why;
}

TEST(GameReplay, ChangedStepsPlayAnotherGameOrAreRefused)
{
    const Recorded &g = sample();
    // A step that reads the keys while the piece has colours that an Up turns into others.
    size_t turn = 0;
    {
        size_t step = 0;
        replaygame(g.replay, false, [&](const GameState &s) {
            step++;
            bool mixed = s.piece[0] != s.piece[1] || s.piece[1] != s.piece[2];
            if (s.piecey >= 0 && mixed && s.piecey < s.rows - 4) {
                turn = step; // the next step reads the keys with this piece in play
                return false;
            }
            return true;
        });
    }
    ASSERT_GT(turn, 0u);

    struct Case {
        const char *what;
        std::function<void(Replay &)> change;
        bool refused; // else it may be refused or play to another game
    } cases[] = {
        {"one key changed", [&](Replay &r) { r.keys[turn] ^= stepup; }, false},
        {"one frame much longer", [&](Replay &r) { r.frames[turn] = 2.0; }, false},
        {"a step after the end", [](Replay &r) { r.frames.push_back(0.01); r.keys.push_back(0); }, true},
        {"a negative frame", [&](Replay &r) { r.frames[turn] = -0.01; }, true},
        {"a frame not a number", [&](Replay &r) { r.frames[turn] = std::nan(""); }, true},
        {"an unknown key bit", [&](Replay &r) { r.keys[turn] |= 0x80; }, true},
    };
    for (const Case &c : cases) {
        Replay r = g.replay;
        c.change(r);
        // Through the file, as a replay from outside arrives.
        std::string bytes = encodereplay(r);
        Replay back;
        bool read = decodereplay(bytes.data(), bytes.size(), &back);
        ReplayOutcome o = read ? replaygame(back, false) : ReplayOutcome{};
        bool same = o.valid && o.score == g.score && o.bestsmash == g.bestsmash && o.time == g.time && o.smashlog == g.log;
        EXPECT_FALSE(same) << c.what;
        if (c.refused) {
            EXPECT_FALSE(o.valid) << c.what;
        }
    }
}

TEST(GameReplay, RecorderTakesOnlyTheKeysItsStepsRead)
{
    // Keys pressed while the board resolves are not read, so they are not recorded.
    screenheight = 1080;
    TempDir tmp;
    useclock(10.0);
    releaseallkeys();
    seedrandom(3);
    GameState s = newgame(12, 25);
    ReplayRecorder recorder(s, 0);
    press(VK_LEFT, true);
    press(VK_RETURN, true);
    for (int i = 0; i < 4; i++) {
        now += 0.01;
        gamestep(s, 0.01);
        recordstep(recorder, 0.01, 0.01);
    }
    // Steps 1 and 3 resolve (the empty start piece, then the first real one comes); 2 throws the
    // empty piece away, reading the keys; 4 is the first real piece's first step.
    ASSERT_EQ(recorder.replay.keys.size(), 4u);
    EXPECT_EQ(recorder.replay.keys[0], 0);
    EXPECT_EQ(recorder.replay.keys[1], stepleft | stepdrop);
    EXPECT_EQ(recorder.replay.keys[2], 0);
    EXPECT_EQ(recorder.replay.keys[3], stepdrop); // Left is held, not fired again yet
    freegame(s);
}

TEST(GameReplay, AReplayRecordedByAnotherBuildPlaysToTheSameResult)
{
    // Recorded by a Release build; every build, the sanitizer build included, must play it to the
    // same game to the last bit.
    std::vector<unsigned char> bytes = readfile(TESSARY_SOURCE_DIR "/fuzz/corpus/game_replay/whole_game");
    Replay r;
    std::string why;
    ASSERT_TRUE(decodereplay(bytes.data(), bytes.size(), &r, &why)) << why;
    ReplayOutcome o = replaygame(r, false);
    ASSERT_TRUE(o.valid) << o.why;
    EXPECT_TRUE(o.gameover);
    EXPECT_EQ(o.steps, 3257u);
    EXPECT_EQ(o.score, 136u);
    EXPECT_EQ(o.bestsmash, 80u);
    uint64_t timebits;
    std::memcpy(&timebits, &o.time, 8);
    EXPECT_EQ(timebits, 0x404ad4ad2dde5f46ull);
    uint64_t hash = 1469598103934665603ull;
    for (uint8_t c : o.smashlog)
        hash = (hash ^ c) * 1099511628211ull;
    EXPECT_EQ(o.smashlog.size(), 14616u);
    EXPECT_EQ(hash, 0x0f8d90d9941ba655ull);
}

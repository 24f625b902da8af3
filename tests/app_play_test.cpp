// Pause, the game-over banner and F11 in a game on the headless display, frame by frame, with a clock
// that moves one sixtieth of a second per presented frame and keys scripted pump by pump.
#include "app/gameover.h"
#include "app/options.h"
#include "app/play.h"
#include "app/screenmode.h"
#include "app/title.h"
#include "game/game.h"
#include "game/replay.h"
#include "gfx/display.h"
#include "gfx/input.h"
#include "platform/headless.h"
#include "scores/replays.h"
#include "text/text.h"
#include "util/settings.h"
#include "util/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <functional>
#include <vector>

namespace {

std::function<void(int)> script;
int32_t pumps = 0, scriptstart = 0;
double clockframes() { return headlessframes() / 60.0; }
void runscript(int32_t reads)
{
    pumps = reads + 1;
    if (script)
        script(reads - scriptstart);
}

class Play : public testing::Test {
protected:
    void SetUp() override
    {
        previousdir = std::filesystem::current_path();
        std::filesystem::current_path(testing::TempDir());
        std::filesystem::remove(scorefilename);
        loadsettings(""); // nothing remembered, nothing written
        platformuseheadless(640, 480, headlessboth);
        initgraphics(nullptr, 0, 0, "Tessary", 3, true);
        headlessonkeyboard(runscript);
        static bool fonts = false;
        if (!fonts) {
            loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale");
            fonts = true;
        }
        usescreenfont();
        seedrandom(42);
        gettime = clockframes;
        pumps = 0;
        script = nullptr;
        std::memset(&result, 0, sizeof result);
    }
    void TearDown() override
    {
        script = nullptr;
        std::filesystem::current_path(previousdir);
    }
    // Plays one game to its end with the script; returns what playgame returned.
    bool play(std::function<void(int)> s)
    {
        scriptstart = pumps;
        script = std::move(s);
        seedrandom(42);
        return playgame(&result);
    }
    // The last frame shown, pixel by pixel.
    std::vector<uint32_t> frame()
    {
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < screenheight; y++)
            for (int32_t x = 0; x < screenwidth; x++)
                out.push_back(headlesspixel(x, y));
        return out;
    }
    std::filesystem::path previousdir;
    HighScoreEntry result;
};

// Pieces are dropped now and then so the board changes; Q ends the game at frame q (game frames).
void dropper(int gameframe, int q)
{
    headlesskey(VK_RETURN, gameframe % 90 > 30 && gameframe % 90 < 60);
    headlesskey(VK_LEFT, gameframe % 180 == 10);
    headlesskey(VK_Q, gameframe >= q && gameframe < q + 5);
}

TEST_F(Play, APausedMinuteChangesNothingAndCostsNoGameTime)
{
    const int q = 400;
    ASSERT_TRUE(play([](int f) { dropper(f, q); }));
    HighScoreEntry plain = result;
    std::vector<uint32_t> plainframe = frame();
    ASSERT_GT(plain.time, 5.0f);

    // The same game with a minute's pause from frame 200 (P, a minute, P): once the game goes on,
    // it is the same game frame for frame, so its last frame, score and time are the same.
    const int pausefrom = 200, pauseframes = 3600;
    ASSERT_TRUE(play([](int f) {
        bool paused = f > pausefrom && f <= pausefrom + pauseframes + 1;
        int gameframe = f <= pausefrom ? f : f - pauseframes - 1;
        if (!paused)
            dropper(gameframe, q);
        else
            headlesskey(VK_RETURN, false), headlesskey(VK_LEFT, false);
        headlesskey(VK_P, f == pausefrom || f == pausefrom + pauseframes + 1);
    }));
    EXPECT_EQ(result.score, plain.score);
    EXPECT_EQ(result.smash, plain.smash);
    EXPECT_FLOAT_EQ(result.time, plain.time);
    std::vector<uint32_t> after = frame();
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < after.size() && i < plainframe.size(); i++)
        if (after[i] != plainframe[i] && differ++ == 0)
            first = i;
    EXPECT_EQ(differ, 0u) << "the game after the pause differs from the one without, first at x "
                          << first % size_t(screenwidth) << " y " << first / size_t(screenwidth);
}

TEST_F(Play, LosingTheFocusOrMinimisingPausesUntilPOrAClick)
{
    struct Case {
        const char *what;
        std::function<void()> stop;
        std::function<void()> resume;
    } cases[] = {
        {"focus loss, P", [] { headlessfocus(false); }, [] { headlesskey(VK_P, true); }},
        {"minimise, click", [] { headlessminimise(true); }, [] { headlessmouse(5, 5, 1); }},
        {"Pause key, Pause key", [] { headlesskey(VK_PAUSE, true); }, [] { headlesskey(VK_PAUSE, true); }},
    };
    for (const Case &c : cases) {
        // The game stops at frame 50 and is let go at frame 650 (ten seconds later); Q at 700.
        ASSERT_TRUE(play([&](int f) {
            headlesskey(VK_P, false);
            headlesskey(VK_PAUSE, false);
            if (f == 1)
                headlessmouse(5, 5, 0);
            if (f == 651)
                headlessmouse(5, 5, 0);
            if (f == 50)
                c.stop();
            if (f == 650)
                c.resume();
            headlesskey(VK_Q, f >= 700 && f < 705);
        })) << c.what;
        // About 100 frames of play: the ten paused seconds are not game time.
        EXPECT_NEAR(result.time, 100 / 60.0, 4 / 60.0) << c.what;
        headlessminimise(false);
    }
}

TEST_F(Play, EscapeAsksBeforeQuittingAndQEndsTheGame)
{
    // Each row: the frames Escape goes down (held for escapeheld frames), P and Q go down (0: never;
    // held 5 frames), whether the program goes on, and the game time of the result.
    struct Case {
        const char *what;
        std::vector<int> escapes;
        int escapeheld, p, q;
        bool goeson;
        int frames;
    } cases[] = {
        {"Escape twice quits", {20, 60}, 5, 0, 0, false, 0},
        {"Escape, then P goes on", {20}, 5, 60, 100, true, 60},
        {"Escape, then Q ends the game", {20}, 5, 0, 60, true, 21},
        {"P, then Escape twice quits", {60, 80}, 5, 20, 0, false, 0},
        {"Escape held for two seconds only asks", {20}, 120, 0, 200, true, 21},
    };
    for (const Case &c : cases) {
        auto held = [](int f, int from, int frames) { return from > 0 && f >= from && f < from + frames; };
        std::memset(&result, 0, sizeof result);
        bool goeson = play([&](int f) {
            bool escape = false;
            for (int e : c.escapes)
                escape = escape || held(f, e, c.escapeheld);
            headlesskey(VK_ESCAPE, escape);
            headlesskey(VK_P, held(f, c.p, 5));
            headlesskey(VK_Q, held(f, c.q, 5));
        });
        EXPECT_EQ(goeson, c.goeson) << c.what;
        if (c.goeson)
            EXPECT_NEAR(result.time, c.frames / 60.0, 2 / 60.0) << c.what;
        else
            EXPECT_EQ(result.date[0], 0) << c.what; // nothing recorded
    }
    headlesskey(VK_ESCAPE, false);
}

TEST_F(Play, TheEscapeCoverAndQsBanner)
{
    // Escape covers the well with the question; Q shows the game-over banner, as a full well does.
    std::vector<uint32_t> asking, ended;
    ASSERT_TRUE(play([&](int f) {
        headlesskey(VK_ESCAPE, f >= 20 && f < 25);
        if (f == 40)
            asking = frame();
        headlesskey(VK_P, f >= 50 && f < 55);
        headlesskey(VK_Q, f >= 80 && f < 85);
        if (f == 100)
            ended = frame();
    }));
    // The question's box has a red edge; the banner a light grey edge and a red title.
    auto count = [](const std::vector<uint32_t> &shot, uint32_t colour) {
        return std::count(shot.begin(), shot.end(), colour);
    };
    EXPECT_GT(count(asking, 0xC04040), 200) << "no question over the well";
    EXPECT_GT(count(ended, 0xC0C0C0), 200) << "no game-over banner after Q";
    EXPECT_GT(count(ended, 0xFF4040), 50) << "no \"Game over\" after Q";
}

HighScoreEntry entry(uint32_t score, uint32_t smash)
{
    HighScoreEntry e = defaultscore();
    e.score = score;
    e.smash = smash;
    e.time = 100.0f;
    return e;
}

TEST(GameOver, RankInTheTable)
{
    // A table of 50 results scoring 1000, 990, ... 510.
    HighScoreEntry table[scoreslots];
    for (int i = 0; i < scoreslots; i++)
        table[i] = entry(1000 - 10 * uint32_t(i), 0);
    struct Case {
        uint32_t score;
        int32_t rank;
    } cases[] = {
        {5000, 1}, {1001, 1}, {995, 2}, {515, 50}, {505, 0}, {0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resultrank(entry(c.score, 7), table), c.rank) << c.score;
    // An empty table takes any result at rank 1; the table itself is never changed.
    HighScoreEntry *empty = loadscores("no such file");
    EXPECT_EQ(resultrank(entry(1, 0), empty), 1);
    EXPECT_EQ(empty[0].score, 0u);
    freescores(empty);
    EXPECT_EQ(table[49].score, 510u);
}

TEST_F(Play, GameOverBannerStaysForAHeldKeyAndGoesOnAtANewPress)
{
    GameState state = newgame(12, 25);
    HighScoreEntry r = entry(1234, 56);
    struct Case {
        const char *what;
        std::function<void(int)> keys;
        int framesmin, framesmax;
    } cases[] = {
        {"nothing pressed: two seconds", [](int) {}, 118, 124},
        {"Enter held from the game", [](int f) { headlesskey(VK_RETURN, f < 200); }, 118, 124},
        {"pressed in the first half second and held", [](int f) { headlesskey(VK_SPACE, f >= 10 && f < 200); }, 118, 124},
        {"a new press after the half second", [](int f) { headlesskey(VK_RETURN, f < 20 || (f >= 60 && f < 63)); }, 60, 66},
    };
    for (const Case &c : cases) {
        headlesskey(VK_RETURN, false);
        headlesskey(VK_SPACE, false);
        c.keys(0);
        dealwithmessages();
        scriptstart = pumps;
        script = c.keys;
        int32_t before = headlessframes();
        EXPECT_TRUE(gameover(state, r)) << c.what;
        int32_t shown = headlessframes() - before;
        EXPECT_GE(shown, c.framesmin) << c.what;
        EXPECT_LE(shown, c.framesmax) << c.what;
        EXPECT_FALSE(keydown(VK_RETURN) || keydown(VK_SPACE)) << c.what << ": a key reaches the next screen";
    }
    freegame(state);
}

TEST_F(Play, F11KeepsTheGameAndLaysItOutForTheWindow)
{
    // On a 1024x768 screen: the window as remembered, or shrunk to fit the screen with room for
    // its frame, keeping its shape.
    struct Case {
        const char *remembered;
        int32_t width, height;
    } cases[] = {
        {"640x480", 640, 480},
        {"1280x720", 972, 546},
        {"3000x3000", 690, 690},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.remembered);
        platformuseheadless(1024, 768, headlessboth);
        initgraphics(nullptr, 0, 0, "Tessary", 3, true);
        headlessonkeyboard(runscript);
        pumps = 0; // the fresh backend counts its reads from 0 again
        usescreenfont();
        Options o;
        o.window = 0; // full screen; the window for the switch as remembered
        int32_t w, h;
        ASSERT_TRUE(setsetting("window", c.remembered)); // no file: kept for this run only
        choosescreen(o, &w, &h);
        ASSERT_FALSE(inwindow());
        int32_t inwidth = 0, inheight = 0;
        uint32_t wall = 0, rightwall = 0;
        std::vector<uint32_t> left, inside, right; // the best-smash panel's edges, back in full screen
        ASSERT_TRUE(play([&](int f) {
            headlesskey(VK_F11, f == 100 || f == 200);
            headlesskey(VK_RETURN, f % 90 > 30 && f % 90 < 60);
            headlesskey(VK_Q, f >= 250 && f < 255);
            if (f == 150) {
                inwidth = screenwidth, inheight = screenheight;
                // The well stands on the bottom edge of the window.
                int32_t cell = screenheight / 25;
                wall = headlesspixel(4, screenheight - 5);
                rightwall = headlesspixel(11 * cell + 4, screenheight - 5 * cell);
            }
            if (f == 220) {
                int32_t x = int32_t(0.75 * screenwidth);
                for (int32_t y = screenheight / 3; y < screenheight - 10; y += 7) {
                    left.push_back(headlesspixel(x, y));
                    inside.push_back(headlesspixel(x + 1, y));
                    right.push_back(headlesspixel(screenwidth - 6, y));
                }
            }
        }));
        EXPECT_EQ(inwidth, c.width);
        EXPECT_EQ(inheight, c.height);
        EXPECT_NE(wall, 0u);
        EXPECT_NE(rightwall, 0u);
        EXPECT_FALSE(inwindow());
        EXPECT_EQ(screenwidth, 1024);
        EXPECT_NEAR(result.time, 251 / 60.0, 3 / 60.0); // the game went on through both switches
        // The panel carried over through both switches has one edge on each side, none lost.
        EXPECT_EQ(left, std::vector<uint32_t>(left.size(), 0x808080u));
        EXPECT_EQ(right, std::vector<uint32_t>(right.size(), 0x808080u));
        EXPECT_EQ(std::count(inside.begin(), inside.end(), 0x808080u), 0);
    }
}

TEST_F(Play, AGameWithScreenChangesPausesAndHelpReplaysToItsResult)
{
    // F11 twice, a pause, the help page, a minimise: the replay kept still plays to the game's result
    // and smash.log, laid out in the cell size each step was played at.
    platformuseheadless(1024, 768, headlessboth);
    initgraphics(nullptr, 0, 0, "Tessary", 3, true);
    headlessonkeyboard(runscript);
    pumps = 0; // the fresh backend counts its reads from 0 again
    usescreenfont();
    Options o;
    o.window = 0;
    int32_t w, h;
    ASSERT_TRUE(setsetting("window", "640x480"));
    choosescreen(o, &w, &h);
    std::filesystem::remove("smash.log");
    std::mt19937 random(14);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    ASSERT_TRUE(play([&](int f) {
        for (int k : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN})
            if (unit(random) < 0.08)
                headlesskey(k, !keydown(k));
        if (unit(random) < 0.12)
            headlesskey(VK_RETURN, !keydown(VK_RETURN));
        headlesskey(VK_F11, f == 600 || f == 1600);
        headlesskey(VK_P, f == 800 || f == 900 || f == 1300);
        headlesskey(VK_F1, f == 1000 || f == 1100);
        headlesskey(VK_LWIN, f == 1800);
        headlesskey(VK_Q, f >= 2600 && f < 2605);
    }));
    EXPECT_FALSE(inwindow());
    ASSERT_GT(result.score, 0u) << "the game should score";

    std::string bytes = readreplayfile(replaypath(result)), why;
    Replay replay;
    ASSERT_TRUE(decodereplay(bytes.data(), bytes.size(), &replay, &why)) << why;
    ASSERT_EQ(replay.cells.size(), 2u);
    EXPECT_EQ(replay.cell, 768 / 25);
    EXPECT_EQ(replay.cells[0].cell, 480 / 25);
    EXPECT_EQ(replay.cells[1].cell, 768 / 25);
    ReplayOutcome outcome = replaygame(replay, false);
    ASSERT_TRUE(outcome.valid) << outcome.why;
    EXPECT_EQ(outcome.score, result.score);
    EXPECT_EQ(outcome.bestsmash, result.smash);
    EXPECT_EQ((float)outcome.time, result.time);
    std::ifstream log("smash.log", std::ios::binary);
    std::vector<uint8_t> logged((std::istreambuf_iterator<char>(log)), {});
    EXPECT_TRUE(outcome.smashlog == logged);

    // Watched on a larger screen, drawn step by step, it is the same game, and writes no smash.log.
    platformuseheadless(1920, 1440, headlessboth);
    initgraphics(nullptr, 0, 0, "Tessary", 3, true);
    usescreenfont();
    int32_t shown = headlessframes(), steps = 0;
    ReplayOutcome watched = replaygame(replay, true, [&](const GameState &state) {
        EXPECT_EQ(state.cellh, steps < (int32_t)replay.cells[0].step || steps >= (int32_t)replay.cells[1].step ? 30 : 19);
        steps++;
        return true;
    });
    ASSERT_TRUE(watched.valid) << watched.why;
    EXPECT_EQ(watched.score, result.score);
    EXPECT_EQ(watched.bestsmash, result.smash);
    EXPECT_EQ((float)watched.time, result.time);
    // Nothing but the laying out shows a frame: at the start and at each change of cell size.
    EXPECT_EQ(headlessframes() - shown, 1 + (int32_t)replay.cells.size());
    std::ifstream after("smash.log", std::ios::binary);
    EXPECT_TRUE(std::vector<uint8_t>(std::istreambuf_iterator<char>(after), {}) == logged);
}

} // namespace

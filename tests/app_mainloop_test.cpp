// The frame loop of a game on the headless display, with a controlled clock and scripted keys.
#include "app/play.h"
#include "app/title.h"
#include "gfx/display.h"
#include "gfx/draw.h"
#include "gfx/error.h"
#include "gfx/input.h"
#include "gfx/present.h"
#include "platform/headless.h"
#include "sound/sound.h"
#include "text/text.h"
#include "util/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <vector>

namespace {

// The clock moves on by one sixtieth of a second per presented frame; the script sets the keys
// each pump reads, by the number of pumps since the script was given (one per frame in a game).
std::function<void(int)> script;
int32_t pumps = 0, scriptstart = 0;
double clockframes() { return headlessframes() / 60.0; }
// The same clock, also moved on by the time the minimised pump sleeps.
double clockwithsleeps() { return headlessframes() / 60.0 + headlessslept() / 1000.0; }
void runscript(int32_t reads)
{
    pumps = reads + 1;
    if (script)
        script(reads - scriptstart);
}
void givescript(std::function<void(int)> s)
{
    scriptstart = pumps;
    script = std::move(s);
}

class FrameLoop : public testing::Test {
protected:
    void SetUp() override
    {
        previousdir = std::filesystem::current_path();
        std::filesystem::current_path(testing::TempDir()); // smash.log lands here
        platformuseheadless(640, 480, headlessboth);
        initgraphics(nullptr, 0, 0, "Tessary", 3, true);
        headlessonkeyboard(runscript);
        static bool fonts = false;
        if (!fonts) {
            loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale");
            derivefont("unitscale:scale=0.685714", "normal");
            fonts = true;
        }
        setfont("normal");
        seedrandom(42);
        gettime = clockframes;
        pumps = 0;
        givescript(nullptr);
        std::memset(&result, 0, sizeof result);
        std::strcpy(result.name, "Ada");
    }
    void TearDown() override
    {
        script = nullptr;
        std::filesystem::current_path(previousdir);
    }
    // Plays one game with a key held over a range of frames and Q pressed from a frame on.
    bool play(int heldkey, int from, int to, int qframe, int qrelease)
    {
        givescript([=](int frame) {
            if (heldkey)
                headlesskey(heldkey, frame >= from && frame < to);
            headlesskey(VK_Q, frame >= qframe && frame < qrelease);
        });
        return playgame(&result);
    }
    std::filesystem::path previousdir;
    HighScoreEntry result;
};

TEST_F(FrameLoop, EscapeTwiceEndsWithoutAResult)
{
    givescript([](int frame) { headlesskey(VK_ESCAPE, (frame >= 30 && frame < 35) || frame >= 60); });
    EXPECT_FALSE(playgame(&result));
    headlesskey(VK_ESCAPE, false);
    EXPECT_EQ(result.date[0], 0);
    EXPECT_EQ(result.time, 0.0f);
    EXPECT_STREQ(result.name, "Ada");
}

TEST_F(FrameLoop, HeldQIsWaitedOutAndTheResultIsFilled)
{
    ASSERT_TRUE(play(0, 0, 0, 40, 300));
    // The game ended at the press; the banner stayed two seconds, then the release was waited for.
    EXPECT_GT(headlessframes(), 160);
    EXPECT_LT(headlessframes(), 180);
    EXPECT_FALSE(keydown(VK_Q)); // the high-score screen never sees it
    EXPECT_STREQ(result.name, "Ada");
    EXPECT_EQ(result.score, 0u);
    EXPECT_EQ(result.smash, 0u);
    // The game ran 40-odd frames at a sixtieth of a second each.
    EXPECT_NEAR(result.time, 40 / 60.0, 3 / 60.0);
    EXPECT_TRUE(std::regex_match(result.date, std::regex("[0-9]{4}-[A-Z][a-z]{2}-[0-9]{2} [0-2][0-9]:[0-5][0-9]")))
        << result.date;
    EXPECT_STREQ(timepattern, "HH:mm"); // later stamps lose their seconds too
}

TEST_F(FrameLoop, ShiftSlowsOnlyTheResolution)
{
    // With no piece landing in two seconds, the board resolves only in the first frames, before
    // the first piece comes into play: Shift slows those frames and no others.
    ASSERT_TRUE(play(0, 0, 0, 120, 121));
    float plain = result.time;
    ASSERT_TRUE(play(VK_SHIFT, 10, 110, 120, 121)); // held only while the piece falls
    EXPECT_EQ(result.time, plain);
    ASSERT_TRUE(play(VK_SHIFT, 0, 1000, 120, 121)); // held from the start
    EXPECT_LT(result.time, plain);
    EXPECT_GT(result.time, plain - 5 * 0.9 / 60);
}

TEST_F(FrameLoop, ScoreDisplayDrawsInTheTopRightCorner)
{
    ASSERT_TRUE(play(0, 0, 0, 5, 6));
    // The last frame shown carries the score "0" in white at the right edge, top row of text.
    bool lit = false;
    for (int y = 0; y < 40 && !lit; y++)
        for (int x = screenwidth - 40; x < screenwidth; x++)
            if (headlesspixel(x, y) == 0xFFFFFF || (headlesspixel(x, y) & 0xFF) > 0xC0)
                lit = true;
    EXPECT_TRUE(lit);
}

TEST_F(FrameLoop, SoundsKeepTheGameClockAndMGoesQuiet)
{
    // Shift held from the start: the first frames resolve the board in slow motion, then the piece
    // falls at full speed. M is pressed once, so the game over is heard at no volume.
    std::vector<double> speeds;
    headlessclearsounds();
    givescript([&](int frame) {
        headlesskey(VK_SHIFT, frame < 70); // let go during the game-over banner
        headlesskey(VK_M, frame >= 20 && frame < 25);
        headlesskey(VK_Q, frame >= 60 && frame < 65);
        speeds.push_back(headlesssoundspeed());
    });
    ASSERT_TRUE(playgame(&result));
    headlesskey(VK_SHIFT, false);
    ASSERT_GE(speeds.size(), 60u);
    int slow = 0;
    for (int i = 0; i < 10; i++)
        slow += std::fabs(speeds[(size_t)i] - 0.1) < 1e-9;
    EXPECT_GE(slow, 1);
    EXPECT_EQ(speeds[40], 1.0);
    EXPECT_EQ(headlesssoundspeed(), 1.0); // the high-score screen plays at full speed
    EXPECT_TRUE(soundmuted());
    ASSERT_GE(headlesssoundcount(), 1);
    HeadlessSound last = headlesssound(headlesssoundcount() - 1);
    EXPECT_STREQ(last.name, "gameover");
    EXPECT_EQ(last.volume, 0.0f);
    setmuted(false);
}

TEST_F(FrameLoop, ACloseWhileQIsWaitedOutEndsTheProgram)
{
    for (int close : {45, 200}) { // during the banner, and while Q is still held after it
        givescript([close](int frame) {
            headlesskey(VK_Q, frame >= 40);
            if (frame == close)
                headlessquit();
        });
        EXPECT_FALSE(playgame(&result)) << close;
        headlesskey(VK_Q, false);
    }
}

TEST_F(FrameLoop, CtrlEscapeMinimisesAndTheGameGoesOn)
{
    struct Case {
        const char *what;
        int ctrlto, escto; // frames 30.. that Ctrl and Escape are held to
    } cases[] = {
        {"both let go together", 34, 34},
        {"Ctrl let go first", 32, 40},
        {"Escape let go first", 40, 33},
    };
    for (const Case &c : cases) {
        givescript([c](int frame) {
            headlesskey(VK_LCONTROL, frame >= 30 && frame < c.ctrlto);
            headlesskey(VK_ESCAPE, frame >= 30 && frame < c.escto);
            headlesskey(VK_Q, frame == 60);
        });
        uint32_t slept = headlessslept();
        EXPECT_TRUE(playgame(&result)) << c.what;
        EXPECT_GT(headlessslept(), slept) << c.what; // it was minimised
        EXPECT_NE(result.date[0], 0) << c.what;
    }
}

TEST_F(FrameLoop, TheClockStandsStillWhileMinimised)
{
    gettime = clockwithsleeps;
    ASSERT_TRUE(play(0, 0, 0, 120, 121));
    float plain = result.time;
    // A system key at frame 30 minimises for 200 sleeps of 30 ms: six seconds on the clock.
    headlessrestoreafter(200);
    uint32_t slept = headlessslept();
    ASSERT_TRUE(play(VK_LWIN, 30, 31, 120, 121));
    EXPECT_GE(headlessslept() - slept, 6000u);
    // Minimising also pauses the game (Q at frame 120 ends it paused): at most the plain game's time.
    EXPECT_LE(result.time, plain + 1.5 / 60) << "the minimised seconds are not play time";
}

TEST_F(FrameLoop, ANewGameStartsWithEmptyPanels)
{
    // The last game's best smash is still in the background where the panels stand.
    swapbanks();
    fillrect(screenwidth / 2, screenheight / 6, screenwidth / 2, screenheight / 2, 0x808080);
    swapbanks();
    // Looked at in the game's fourth frame (the last frame shown at the end holds the banner).
    static std::vector<uint32_t> seen;
    seen.clear();
    givescript([](int frame) {
        if (frame == 4)
            for (int32_t x : {screenwidth / 2 + 20, 3 * screenwidth / 4 + 20, screenwidth - 20})
                seen.push_back(headlesspixel(x, screenheight / 2));
        headlesskey(VK_Q, frame == 5);
    });
    ASSERT_TRUE(playgame(&result));
    EXPECT_EQ(seen, std::vector<uint32_t>(3, 0u));
}

// A player who drops the last piece with Enter and is still holding it, or taps it as the game
// ends, is asked for a name: the Enter from the game does not enter the result.
TEST_F(FrameLoop, EnterHeldAtGameOverDoesNotSkipTheName)
{
    for (bool held : {true, false}) {
        SCOPED_TRACE(held ? "held" : "tapped");
        std::filesystem::remove("hiscores.dat");
        std::memset(&result, 0, sizeof result);
        // Drops every other frame until the well is full; Enter stays down at the end when held.
        static bool holding;
        holding = held;
        givescript([](int frame) {
            bool down = frame % 2 == 0;
            // Held through the end of the game and the banner, let go only long after.
            headlesskey(VK_RETURN, down || (holding && frame > 0 && frame < 3000));
            if (frame > 20000)
                headlesskey(VK_Q, true); // never reached in a game that ends
        });
        ASSERT_TRUE(playgame(&result));
        givescript([](int) {});
        // Either way, Enter was down at the last pump of the game (the tap's press).
        ScoreScreen screen{};
        openscorescreen(&screen, &result);
        ASSERT_TRUE(screen.nameentry);
        for (int i = 0; i < 5; i++)
            EXPECT_EQ(scoreframe(&screen), TitleEnd::goeson);
        EXPECT_TRUE(screen.nameentry) << "the prompt is still up";
        headlesskey(VK_RETURN, false);
        EXPECT_EQ(scoreframe(&screen), TitleEnd::goeson);
        headlesstype("Zo\xc3\xab");
        EXPECT_EQ(scoreframe(&screen), TitleEnd::goeson);
        headlesskey(VK_RETURN, true);
        EXPECT_EQ(scoreframe(&screen), TitleEnd::goeson);
        EXPECT_EQ(scoreframe(&screen), TitleEnd::goeson);
        headlesskey(VK_RETURN, false);
        EXPECT_FALSE(screen.nameentry); // the new press entered it
        EXPECT_STREQ(result.name, "Zo\xeb");
        closescorescreen(&screen);
    }
}

} // namespace

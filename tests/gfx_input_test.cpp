// The message pump: keys, typed text, the mouse, minimising and the quit message.
#include "gfx/display.h"
#include "gfx/draw.h"
#include "gfx/input.h"
#include "gfx/window.h"
#include "gfx/present.h"
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class Pump : public testing::Test {
protected:
    void SetUp() override
    {
        platformuseheadless(40, 30);
        initgraphics(nullptr, 0, 0, "t", 3, true);
        typedtext[0] = 0;
        mousex = mousey = 0;
        mousebuttons = 0;
        mousewait = true;
    }
    void TearDown() override { releasegraphics(); }
};

TEST_F(Pump, NothingWaitingReturnsZeroWithFreshKeys)
{
    headlesskey(VK_LEFT, true);
    headlesskey(0x51, true);
    EXPECT_EQ(dealwithmessages(), 0);
    EXPECT_TRUE(keydown(VK_LEFT));
    EXPECT_TRUE(keydown(VK_Q));
    EXPECT_FALSE(keydown(VK_RIGHT));
    headlesskey(VK_LEFT, false);
    EXPECT_EQ(dealwithmessages(), 0);
    EXPECT_FALSE(keydown(VK_LEFT));
    EXPECT_EQ(headlessslept(), 0u);
}

TEST_F(Pump, TypedTextHoldsAtMost499Characters)
{
    headlesstype(std::string(498, 'a').c_str());
    headlesstype("bc");
    dealwithmessages();
    EXPECT_EQ(std::strlen(typedtext), 499u);
    EXPECT_EQ(typedtext[497], 'a');
    EXPECT_EQ(typedtext[498], 'b'); // the 500th character was dropped
    typedtext[0] = 0;               // a consumer empties it
    headlesstype("\x08xy\r");
    dealwithmessages();
    EXPECT_STREQ(typedtext, "\x08xy\r");
}

TEST_F(Pump, MouseButtonsWaitForAReleaseFirst)
{
    struct Step {
        int32_t x, y;
        uint32_t held, buttons;
        bool waiting;
    } steps[] = {
        {5, 6, 1, 0, true},      // held since start-up: reads as released
        {7, 8, 3, 0, true},
        {9, 10, 0, 0, false},    // nothing held: from now on every message counts
        {11, 12, 2, 2, false},
        {13, 14, 1, 1, false},
        {65535, 65535, 0, 0, false},
    };
    for (const Step &s : steps) {
        headlessmouse(s.x, s.y, s.held);
        dealwithmessages();
        EXPECT_EQ(mousex, s.x);
        EXPECT_EQ(mousey, s.y);
        EXPECT_EQ(mousebuttons, s.buttons) << s.x;
        EXPECT_EQ(mousewait, s.waiting) << s.x;
    }
    // Button messages carry the same words; other messages leave the mouse alone.
    headlessmessage(WM_LBUTTONDOWN, 1, 20 << 16 | 30);
    headlessmessage(WM_PAINT, 0, 0);
    headlessmessage(WM_CHAR, 'z', 1 << 16 | 1);
    dealwithmessages();
    EXPECT_EQ(mousex, 30);
    EXPECT_EQ(mousey, 20);
    EXPECT_EQ(mousebuttons, 1u);
    EXPECT_STREQ(typedtext, "z");
}

TEST_F(Pump, AClickWithinOnePumpReadsDownForOnePump)
{
    headlessmouse(1, 1, 0); // nothing held at start-up
    dealwithmessages();
    // Each row: the buttons of the messages queued before one pump, and what the game reads after it.
    struct Step {
        std::vector<uint32_t> held;
        uint32_t buttons;
    } steps[] = {
        {{1, 0}, 1},    // a tap: pressed and let go between two frames still reads down once
        {{}, 0},        // ...and up at the next frame
        {{2, 0, 1, 0}, 3}, // a right and a left tap in one pump
        {{0}, 0},
        {{1}, 1},       // a slow press: down while held
        {{1, 0}, 0},    // released: up at once, nothing is kept for a press the game has read
        {{1, 1, 0}, 1},
        {{}, 0},
    };
    int row = 0;
    for (const Step &s : steps) {
        for (uint32_t held : s.held)
            headlessmouse(4, 4, held);
        dealwithmessages();
        EXPECT_EQ(mousebuttons, s.buttons) << "row " << row++;
    }
    // The same through the button messages the real window sends.
    headlessmessage(WM_LBUTTONDOWN, 1, 4 << 16 | 4);
    headlessmessage(WM_LBUTTONUP, 0, 4 << 16 | 4);
    dealwithmessages();
    EXPECT_EQ(mousebuttons, 1u);
    dealwithmessages();
    EXPECT_EQ(mousebuttons, 0u);
}

TEST_F(Pump, TheQuitMessageEndsThePump)
{
    headlesstype("a");
    headlessquit();
    headlesstype("b");
    EXPECT_EQ(dealwithmessages(), 1);
    EXPECT_STREQ(typedtext, "a");
    EXPECT_EQ(dealwithmessages(), 0);
    EXPECT_STREQ(typedtext, "ab");
}

TEST_F(Pump, DestroyEndsTheProcess)
{
    headlessmessage(WM_DESTROY, 0, 0);
    EXPECT_EXIT(dealwithmessages(), testing::ExitedWithCode(0), "");
}

TEST_F(Pump, SystemKeysAndCtrlEscapeMinimise)
{
    struct Row {
        std::vector<int> down;
        bool minimises;
        bool escape; // the game reads Escape as down afterwards
    } rows[] = {
        {{VK_ESCAPE}, false, true},
        {{VK_LWIN}, true, false},
        {{VK_RWIN}, true, false},
        {{VK_LCONTROL, VK_ESCAPE}, true, false},
        {{VK_RCONTROL, VK_ESCAPE}, true, false},
        {{VK_CONTROL, VK_ESCAPE}, false, true}, // the game asks for the left or right key itself
        {{VK_LCONTROL}, false, false},
        {{VK_SHIFT, VK_ESCAPE}, false, true},
    };
    for (const Row &r : rows) {
        platformuseheadless(40, 30);
        initgraphics(nullptr, 0, 0, "t", 3, true);
        for (int k : r.down)
            headlesskey(k, true);
        EXPECT_EQ(dealwithmessages(), 0);
        EXPECT_EQ(headlessslept() > 0, r.minimises) << r.down.front();
        EXPECT_EQ(keydown(VK_ESCAPE), r.escape) << r.down.front();
        EXPECT_FALSE(platformminimised());
        EXPECT_EQ(headlesssurfaces(), 3);
        for (int k : r.down)
            headlesskey(k, false);
        dealwithmessages(); // every key seen up before the next row
    }
}

TEST_F(Pump, TheEscapeOfCtrlEscapeIsNotReadUntilReleased)
{
    platformuseheadless(40, 30);
    initgraphics(nullptr, 0, 0, "t", 3, true);
    headlessrestoreafter(3); // comes back after three sleeps of the minimised pump
    struct Step {
        std::vector<int> down;
        bool escape;
    } steps[] = {
        {{VK_LCONTROL, VK_ESCAPE}, false}, // minimises: the pump holds the caller until the restore
        {{VK_LCONTROL, VK_ESCAPE}, false},
        {{VK_ESCAPE}, false},              // Ctrl let go first
        {{}, false},
        {{VK_ESCAPE}, true},               // a press of its own is the game's Escape
    };
    int n = 0;
    for (const Step &s : steps) {
        for (int k : {VK_LCONTROL, VK_ESCAPE})
            headlesskey(k, false);
        for (int k : s.down)
            headlesskey(k, true);
        EXPECT_EQ(dealwithmessages(), 0) << n;
        EXPECT_EQ(keydown(VK_ESCAPE), s.escape) << n++;
    }
    EXPECT_FALSE(platformminimised());
    EXPECT_EQ(headlessslept(), 2 * 3 * 30u); // minimised twice, three sleeps each
}

TEST_F(Pump, MinimisingKeepsBothBanks)
{
    struct Row {
        int32_t depths, pad;
    } rows[] = {{headless24, 0}, {headless32, 0}, {headless24, 5}, {headless32, 12}};
    for (const Row &r : rows) {
        platformuseheadless(40, 30, r.depths, r.pad);
        initgraphics(nullptr, 0, 0, "t", 3, true);
        headlessrestoreafter(4);
        for (int32_t i = 0; i < 30 * shadpitch; i++) {
            shadpixels[i] = static_cast<unsigned char>(i * 7 + 1);
            backpixels[i] = static_cast<unsigned char>(i * 13 + 5);
        }
        std::vector<unsigned char> shad(shadpixels, shadpixels + 30 * shadpitch);
        std::vector<unsigned char> back(backpixels, backpixels + 30 * backpitch);
        int32_t mode = colourmode;
        headlessminimise(true);
        headlesstype("k");
        EXPECT_EQ(dealwithmessages(), 0);
        EXPECT_EQ(headlessslept(), 4u * 30u); // held while minimised, 30 ms a pass
        EXPECT_STREQ(typedtext, "k");         // messages still arrive meanwhile
        typedtext[0] = 0;
        EXPECT_EQ(headlesssurfaces(), 3);
        EXPECT_EQ(colourmode, mode);
        ASSERT_EQ(std::vector<unsigned char>(shadpixels, shadpixels + 30 * shadpitch), shad);
        ASSERT_EQ(std::vector<unsigned char>(backpixels, backpixels + 30 * backpitch), back);
        cclb(); // the rebuilt display presents
        EXPECT_EQ(headlesspixel(0, 0), uint32_t(shad[0]) | uint32_t(shad[1]) << 8 | uint32_t(shad[2]) << 16);
    }
}

TEST_F(Pump, QuitWhileMinimisedLeavesTheDisplayReleased)
{
    headlessrestoreafter(0);
    headlessminimise(true);
    headlessquit();
    EXPECT_EQ(dealwithmessages(), 1);
    EXPECT_EQ(headlesssurfaces(), 0);
    EXPECT_FALSE(platformhasdisplay());
}

TEST_F(Pump, NoWindowEndsTheProgram)
{
    // The fatal path writes graphics_error.log where it runs.
    std::filesystem::path old = std::filesystem::current_path();
    char folder[] = "/tmp/gfxinputXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::filesystem::current_path(folder);
    headlessfail("makewindow - registering the window class", DDERR_GENERIC);
    EXPECT_EXIT(makewindow(nullptr, 0, 0, "t"), testing::ExitedWithCode(1), "Oh sod it: Couldn't register window class");
    headlessclearfails();
    headlessfail("makewindow - creating the window", DDERR_GENERIC);
    EXPECT_EXIT(makewindow(nullptr, 0, 0, "t"), testing::ExitedWithCode(1), "Oh sod it: Couldn't create a window");
    std::filesystem::current_path(old);
    std::filesystem::remove_all(folder);
}

TEST_F(Pump, TheWindowIsMadeAtTheGivenSize)
{
    static int instance;
    EXPECT_NE(makewindow(&instance, 0, 0, "t"), nullptr);
    EXPECT_EQ(mainwindow, makewindow(&instance, 12, 34, "t"));
    EXPECT_EQ(appinstance, &instance);
    EXPECT_EQ(screenwidth, 12);
    EXPECT_EQ(screenheight, 34);
}

} // namespace

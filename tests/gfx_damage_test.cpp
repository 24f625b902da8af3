// Damage tracking: a frame shows and copies only what drawing changed (and what the copy restored),
// and the lists handed to the screen stay few and cover everything.
#include "gfx/damage.h"
#include "gfx/display.h"
#include "gfx/draw.h"
#include "gfx/input.h"
#include "gfx/present.h"
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t W = 640, H = 480;

class Damaged : public testing::Test {
protected:
    void SetUp() override
    {
        platformuseheadless(W, H, headless32, 24);
        screenwidth = screenheight = 0;
        initgraphics(nullptr, 0, 0, "t", 3, true);
        // New banks agree with nothing: the first cclb copies the whole background, the second
        // shows it; from then on the banks agree with each other and with the screen.
        cclb();
        cclb();
        cclb();
    }
    void TearDown() override
    {
        wholeframes(false);
        releasegraphics();
    }
};

TEST_F(Damaged, AFrameShowsWhatChangedAndTheNextWhatTheCopyRestored)
{
    ASSERT_EQ(headlessshownpixels(), 0);
    int32_t frames = headlessframes();

    fillrect(10, 20, 30, 5, 0xFF0000);
    cclb();
    EXPECT_EQ(headlessshownpixels(), 30 * 5);
    EXPECT_EQ(headlesspixel(10, 20), 0xFF0000u);
    cclb(); // the copy took the rectangle away again: that place is shown once more
    EXPECT_EQ(headlessshownpixels(), 30 * 5);
    EXPECT_EQ(headlesspixel(10, 20), 0u);
    cclb(); // nothing changed: nothing is shown, yet it counts as a frame
    EXPECT_EQ(headlessshownpixels(), 0);
    EXPECT_EQ(headlessframes(), frames + 3);
}

TEST_F(Damaged, TheBackgroundShowsFromTheFrameAfterItWasDrawn)
{
    swapbanks();
    fillrect(100, 100, 8, 8, 0x00FF00);
    swapbanks();
    cclb(); // shad did not hold it yet; the copy brings it in
    EXPECT_EQ(headlessshownpixels(), 0);
    EXPECT_EQ(headlesspixel(100, 100), 0u);
    cclb();
    EXPECT_EQ(headlessshownpixels(), 64);
    EXPECT_EQ(headlesspixel(100, 100), 0x00FF00u);
    cclb();
    EXPECT_EQ(headlessshownpixels(), 0);
}

TEST_F(Damaged, ShowAndClearClearsOnlyWhatWasDrawn)
{
    showandclear(0); // the first clear fills the whole bank; later ones only what was drawn on it
    showandclear(0);
    drawtile(3, 4, std::vector<unsigned char>{2, 1, 9, 9, 9, 7, 7, 7}.data());
    showandclear(0);
    EXPECT_EQ(headlessshownpixels(), 2);
    EXPECT_EQ(headlesspixel(4, 4), 0x070707u);
    for (int32_t i = 0; i < W * 4; i++)
        ASSERT_EQ(shadpixels[size_t(4) * size_t(shadpitch) + size_t(i)], 0) << i;
    showandclear(0);
    EXPECT_EQ(headlessshownpixels(), 2);
    EXPECT_EQ(headlesspixel(4, 4), 0u);
    showandclear(0);
    EXPECT_EQ(headlessshownpixels(), 0);
}

TEST_F(Damaged, WholeFramesAndRebuiltBanksShowEverything)
{
    wholeframes(true);
    cclb();
    EXPECT_EQ(headlessshownpixels(), int64_t(W) * H);
    wholeframes(false);
    cclb();
    EXPECT_EQ(headlessshownpixels(), 0);

    // Minimised and back: new banks and a new primary surface, so everything is shown again.
    headlessminimise(true);
    dealwithmessages();
    cclb();
    EXPECT_EQ(headlessshownpixels(), int64_t(W) * H);
}

TEST(DamageRects, PresentListsStayFewAndCoverEveryRun)
{
    screenwidth = 1000;
    screenheight = 800;
    struct Case {
        const char *what;
        int32_t runs, spacing, width; // runs rows, spacing rows apart, each width pixels at x = 3 * row
        bool whole;
    } cases[] = {
        {"nothing", 0, 1, 10, false},
        {"one block", 40, 1, 10, false},
        {"scattered rows past the limit", 300, 2, 7, false},
        {"most of the screen", 800, 1, 1000, true},
    };
    for (const Case &c : cases) {
        Damage d;
        damageclear(d);
        for (int32_t i = 0; i < c.runs; i++) {
            int32_t y = i * c.spacing, x = c.width == 1000 ? 0 : (3 * y) % 900;
            damageadd(d, x, y, c.width, 1);
        }
        std::vector<DamageRect> rects;
        damagepresentrects(d, rects);
        EXPECT_LE(int32_t(rects.size()), presentlimit) << c.what;
        EXPECT_EQ(c.runs == 0, rects.empty()) << c.what;
        if (c.whole) {
            ASSERT_EQ(rects.size(), 1u) << c.what;
            EXPECT_EQ(rects[0].w * rects[0].h, 1000 * 800) << c.what;
        }
        for (int32_t y = 0; y < screenheight; y++)
            for (int32_t x = d.left[size_t(y)]; x < d.right[size_t(y)]; x++) {
                bool covered = false;
                for (const DamageRect &r : rects)
                    covered |= x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
                ASSERT_TRUE(covered) << c.what << " at " << x << "," << y;
            }
    }
}

} // namespace

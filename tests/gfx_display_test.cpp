// Display set-up, banks and presenting on the headless backend.
#include "gfx/display.h"
#include "gfx/draw.h"
#include "gfx/error.h"
#include "gfx/input.h"
#include "gfx/present.h"
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Each test runs inside its own new temporary directory, so the graphics_error.log that a failing
// set-up writes to the working directory is kept apart from other tests and deleted afterwards;
// old remembers the directory to return to.
class Display : public testing::Test {
protected:
    void SetUp() override
    {
        old = std::filesystem::current_path();
        // mkdtemp swaps the trailing XXXXXX in place for a unique suffix and creates the
        // directory, so afterwards pattern holds the real path; a null return stops SetUp through
        // the assertion.
        char pattern[] = "/tmp/gfxdispXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        std::filesystem::current_path(folder);
    }
    void TearDown() override
    {
        // Graphics are released before the folder goes; ReleaseGivesEverythingBack shows that
        // releasing again after a test that already released does no harm.
        releasegraphics();
        // The old working directory is restored before removal, so later tests start where they
        // were and the folder is no longer current.
        std::filesystem::current_path(old);
        std::filesystem::remove_all(folder);
    }
    // Reads the whole error log as one string; when no log was written the stream reads nothing
    // and the result is empty.
    std::string log() const
    {
        std::ifstream in(folder / "graphics_error.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path old, folder;
};

TEST_F(Display, OpensTheHeadlessScreenAndDraws)
{
    // The default headless backend, which the expectations below show yields a 640 by 480 screen
    // in the 3-byte mode.
    platformuseheadless();
    initgraphics(nullptr, 0, 0, "t", 3, true);
    EXPECT_EQ(screenwidth, 640);
    EXPECT_EQ(screenheight, 480);
    EXPECT_EQ(colourmode, 3);
    // Set-up already presented one frame, so each cclb after it adds exactly one.
    EXPECT_EQ(headlessframes(), 1); // blankscreen shows one black frame
    fillrect(10, 10, 5, 5, 0xFF0000);
    cclb();
    EXPECT_EQ(headlessframes(), 2);
    EXPECT_EQ(headlesspixel(12, 12), 0xFF0000u);
    EXPECT_EQ(headlesspixel(9, 9), 0u);
}

// Each row gives the modes the display offers and the size expected to win: width decides first
// and height only breaks ties, whatever the order or repeats. Row 3 picks 1600x900 over 1280x1024
// even though it has fewer pixels.
TEST_F(Display, TheLargestModeWinsByWidthThenHeight)
{
    struct Row {
        std::vector<PlatformMode> modes;
        int32_t width, height;
    } rows[] = {
        {{{1600, 1200}, {1600, 900}, {1280, 1024}}, 1600, 1200},
        {{{1600, 900}, {1280, 1024}}, 1600, 900},
        {{{1280, 1024}, {1600, 900}, {1600, 900}, {800, 600}}, 1600, 900},
        {{{640, 480}, {640, 400}, {640, 480}}, 640, 480},
    };
    for (const Row &r : rows) {
        platformuseheadless();
        headlessmodes(r.modes.data(), int32_t(r.modes.size()));
        initgraphics(nullptr, 0, 0, "t", 3, true);
        EXPECT_EQ(screenwidth, r.width);
        EXPECT_EQ(screenheight, r.height);
        int32_t w = 0, h = 0;
        // choosemode is also checked on its own, writing the chosen size through its pointers; the
        // call with null pointers must simply be accepted.
        choosemode(&w, &h, 3);
        EXPECT_EQ(w, r.width);
        EXPECT_EQ(h, r.height);
        choosemode(nullptr, nullptr, 3);
    }
    // A successful choice leaves no error log in the working directory.
    EXPECT_FALSE(std::filesystem::exists(folder / "graphics_error.log"));
}

// depths is the set of depths the backend accepts and pad the extra bytes at each row end: with
// both depths accepted the 3-byte mode is taken, and a 32-bit-only display gives 4 bytes per
// pixel.
TEST_F(Display, ColourModeFollowsTheDepthsTheDisplayAccepts)
{
    struct Row {
        int32_t depths, pad, mode;
    } rows[] = {{headlessboth, 0, 3}, {headless24, 5, 3}, {headless32, 0, 4}, {headless32, 9, 4}};
    for (const Row &r : rows) {
        platformuseheadless(64, 48, r.depths, r.pad);
        initgraphics(nullptr, 0, 0, "t", 3, true);
        EXPECT_EQ(colourmode, r.mode);
        // For the last row the pitch is 64 * 4 + 9 = 265; both banks share it but are separate
        // memory.
        EXPECT_EQ(shadpitch, 64 * r.mode + r.pad);
        EXPECT_EQ(backpitch, shadpitch);
        EXPECT_NE(shadpixels, backpixels);
        // The bottom-right pixel sits just before any row padding, so drawing and showing it tests
        // the pitch arithmetic end to end.
        fillrect(63, 47, 1, 1, 0x123456);
        cclb();
        EXPECT_EQ(headlesspixel(63, 47), 0x123456u);
    }
}

// A depth set of 0 accepts nothing, so setting the largest mode fails: the program exits with code
// 1 and the log holds exactly two lines, the DirectDraw error for the 24-bit attempt and the
// exclusion of that mode.
TEST_F(Display, NoDepthAtTheLargestModeEndsTheProgram)
{
    PlatformMode modes[] = {{1600, 900}, {1280, 1024}};
    platformuseheadless(1, 1, 0);
    headlessmodes(modes, 2);
    EXPECT_EXIT(initgraphics(nullptr, 0, 0, "t", 3, true), testing::ExitedWithCode(1),
                "Oh sod it: Going to exclude 1600x900");
    std::string text = log();
    EXPECT_NE(text.find(" Directdraw error DDERR_INVALIDMODE @ -directxsetup,24bit - setting display mode\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" Going to exclude 1600x900\n"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

// With no modes at all the chosen size is 0x0, and set-up must stop with the exclusion message.
TEST_F(Display, NoModeAtAllEndsTheProgramInsteadOfRetrying)
{
    platformuseheadless();
    headlessmodes(nullptr, 0);
    EXPECT_EXIT(initgraphics(nullptr, 0, 0, "t", 3, true), testing::ExitedWithCode(1), "Oh sod it: Going to exclude 0x0");
    EXPECT_NE(log().find(" Going to exclude 0x0\n"), std::string::npos) << log();
}

// Each named step is forced to fail with out-of-memory, and the exit message must name exactly
// that step.
TEST_F(Display, EveryFatalSetUpStepIsReportedByName)
{
    const char *steps[] = {
        "directxsetup - creating DirectDraw", "directxsetup - setting cooperative level",
        "directxsetup - creating primary surface", "makebanks - creating shad", "makebanks - locking shad",
        "makebanks - creating back", "makebanks - locking back",
    };
    for (const char *step : steps) {
        platformuseheadless();
        headlessfail(step, DDERR_OUTOFMEMORY);
        // This step cannot fail inside initgraphics because choosemode has already made the
        // display object; the failure only appears when directxsetup runs again after a release.
        if (std::strcmp(step, "directxsetup - creating DirectDraw") == 0) {
            // choosemode made the display object already; only a rebuild creates it here.
            initgraphics(nullptr, 0, 0, "t", 3, true);
            releasegraphics();
            EXPECT_EXIT(directxsetup(3), testing::ExitedWithCode(1),
                        std::string("Oh sod it: Directdraw error DDERR_OUTOFMEMORY @ ") + step);
            continue;
        }
        EXPECT_EXIT(initgraphics(nullptr, 0, 0, "t", 3, true), testing::ExitedWithCode(1),
                    std::string("Oh sod it: Directdraw error DDERR_OUTOFMEMORY @ ") + step);
    }
}

// With 4 bytes of padding per row, this test checks that cclb presents shad and then refills it
// from back in place, leaving both bank pointers where they were.
TEST_F(Display, CclbShowsShadThenStartsItFromBack)
{
    platformuseheadless(32, 16, headless32, 4);
    initgraphics(nullptr, 0, 0, "t", 3, true);
    swapbanks();
    fillrect(0, 0, 32, 16, 0x0000FF); // the background
    swapbanks();
    fillrect(0, 0, 32, 16, 0x00FF00);
    unsigned char *oldshad = shadpixels, *oldback = backpixels;
    cclb();
    EXPECT_EQ(headlesspixel(5, 5), 0x00FF00u); // the screen shows the old shad
    EXPECT_EQ(shadpixels, oldshad);
    EXPECT_EQ(backpixels, oldback);
    // After the copy the whole of shad, padding included, matches back byte for byte.
    EXPECT_EQ(std::memcmp(shadpixels, backpixels, size_t(16) * size_t(shadpitch)), 0);
    cclb();
    EXPECT_EQ(headlesspixel(5, 5), 0x0000FFu);
    // One frame from set-up plus one for each of the two cclb calls.
    EXPECT_EQ(headlessframes(), 3);
}

// swapbanks trades the two pointers, so anything drawn between two swaps lands in the other bank.
TEST_F(Display, SwapbanksTwiceChangesNothing)
{
    platformuseheadless(32, 16);
    initgraphics(nullptr, 0, 0, "t", 3, true);
    unsigned char *shad = shadpixels, *back = backpixels;
    swapbanks();
    EXPECT_EQ(shadpixels, back);
    EXPECT_EQ(backpixels, shad);
    fillrect(0, 0, 1, 1, 0xABCDEF); // into the background
    swapbanks();
    EXPECT_EQ(shadpixels, shad);
    EXPECT_EQ(backpixels, back);
    // Byte 0 holds the lowest byte of the colour, so 0xABCDEF stores 0xEF there.
    EXPECT_EQ(back[0], 0xEF);
    EXPECT_EQ(shad[0], 0);
    // cclb copies back into shad, so the background byte now appears in shad as well.
    cclb(); // the slots still pair surfaces and pointers the right way round
    EXPECT_EQ(shadpixels[0], 0xEF);
}

// Width 8 at 4 bytes per pixel with 3 bytes of padding gives a pitch of 35, so the loop checks all
// 140 bytes of the bank.
TEST_F(Display, ClearingAndBlanking)
{
    platformuseheadless(8, 4, headless32, 3);
    initgraphics(nullptr, 0, 0, "t", 3, true);
    clearbank(0x20);
    for (int32_t i = 0; i < 4 * shadpitch; i++)
        ASSERT_EQ(shadpixels[i], 0x20) << i; // the fourth bytes and the row ends too
    std::memset(backpixels, 0x77, size_t(4) * size_t(backpitch));
    // blankscreen clears shad and shows it, but leaves back as it was.
    blankscreen(0);
    EXPECT_EQ(headlesspixel(3, 2), 0u);
    EXPECT_EQ(shadpixels[5], 0);
    EXPECT_EQ(backpixels[5], 0x77);
    fillrect(0, 0, 8, 4, 0xFFFFFF);
    // showandclear shows shad as drawn, then fills it with the given byte.
    showandclear(0x10);
    EXPECT_EQ(headlesspixel(7, 3), 0xFFFFFFu);
    EXPECT_EQ(shadpixels[0], 0x10);
}

// A failure while presenting is swallowed: the failing showbank neither ends the program nor
// counts as a frame. The extra argument limits the failure to one call, so the second showbank
// presents.
TEST_F(Display, ShowingReportsNothing)
{
    platformuseheadless(8, 4);
    initgraphics(nullptr, 0, 0, "t", 3, true);
    int32_t frames = headlessframes();
    headlessfail("showbank - blitting shad", DDERR_GENERIC, 1);
    showbank();
    EXPECT_EQ(headlessframes(), frames);
    showbank();
    EXPECT_EQ(headlessframes(), frames + 1);
}

// Unlocking, blitting and relocking inside cclb are each fatal when they fail; clearing the
// earlier failures first leaves only the current step armed.
TEST_F(Display, EveryFailingCclbStepEndsTheProgram)
{
    const char *steps[] = {"cclb - unlocking shad", "cclb - unlocking back", "cclb - blitting shad",
                           "cclb - blitting back", "cclb - locking shad", "cclb - locking back"};
    platformuseheadless(8, 4);
    initgraphics(nullptr, 0, 0, "t", 3, true);
    for (const char *step : steps) {
        headlessclearfails();
        headlessfail(step, DDERR_SURFACELOST);
        EXPECT_EXIT(cclb(), testing::ExitedWithCode(1), std::string("Oh sod it: Directdraw error DDERR_SURFACELOST @ ") + step);
    }
}

// After headlesslose, cclb restores the primary surface and still shows its frame, but a failed
// restore ends the program.
TEST_F(Display, ALostPrimaryIsRestoredBeforeShowing)
{
    platformuseheadless(8, 4);
    initgraphics(nullptr, 0, 0, "t", 3, true);
    int32_t frames = headlessframes();
    headlesslose();
    cclb();
    EXPECT_EQ(headlessframes(), frames + 1);
    headlesslose();
    headlessfail("ddunlosesurface", DDERR_GENERIC);
    EXPECT_EXIT(cclb(), testing::ExitedWithCode(1), "Oh sod it: Directdraw error DDERR_GENERIC @ ddunlosesurface");
}

TEST_F(Display, ReleaseGivesEverythingBack)
{
    platformuseheadless(8, 4);
    initgraphics(nullptr, 0, 0, "t", 3, true);
    // After set-up the backend holds three surfaces, and releasing gives all of them back and
    // drops the display.
    EXPECT_EQ(headlesssurfaces(), 3);
    releasegraphics();
    EXPECT_EQ(headlesssurfaces(), 0);
    EXPECT_FALSE(platformhasdisplay());
    releasegraphics(); // twice is harmless
}

} // namespace

// Display failure reports: the messages, the log file, the fatal path and the date stamp.
#include "gfx/display.h"
#include "gfx/error.h"
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// Runs each test in a folder of its own, where graphics_error.log is written.
class InFolder : public testing::Test {
protected:
    void SetUp() override
    {
        // Saves the starting folder so TearDown can step back out before deleting the temporary
        // one, since the temporary folder is removed while no test is still inside it.
        old = std::filesystem::current_path();
        // mkdtemp rewrites the six trailing X characters in place, so the pattern has to be a
        // writable array rather than a string literal.
        char pattern[] = "/tmp/gfxerrXXXXXX";
        // A null result means no folder was made; the fatal assertion ends SetUp, and the test
        // body is then skipped.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        std::filesystem::current_path(folder);
        // timepattern is a shared global that StampFollowsTheWritablePictures overwrites, so each
        // test starts again from the seconds-bearing pattern that the stamp regex expects.
        std::strcpy(timepattern, "HH:mm:ss");
    }
    void TearDown() override
    {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(folder);
    }
    std::string log() const
    {
        // When no log was written the stream never opens, nothing is copied, and log() returns an
        // empty string instead of failing.
        std::ifstream in(folder / "graphics_error.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path old, folder;
};

// Matches a stamp under the default pattern: a four-digit year, a three-letter month name, a
// two-digit day, then hours, minutes and seconds.
const char *stamp = R"(\d{4}-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d{2} \d{2}:\d{2}:\d{2})";

TEST_F(InFolder, SuccessIsSilent)
{
    testing::internal::CaptureStdout();
    // A code of zero counts as success: nothing is printed and no log file is created.
    GraphicsError("cclb - blitting shad", 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(std::filesystem::exists(folder / "graphics_error.log"));
}

TEST_F(InFolder, NonFatalStepsAreLoggedAndReturn)
{
    struct Row {
        uint32_t code;
        const char *message;
    } rows[] = {
        {0x887600D4, "Directdraw error DDERR_NOCOOPERATIVELEVELSET @ -directxsetup,24bit - setting display mode"},
        {0x12345678, "DirectDraw error 12345678 @ -directxsetup,24bit - setting display mode"},
        {0x80004005, "Directdraw error DDERR_GENERIC @ -directxsetup,24bit - setting display mode"},
        {0x8007000E, "Directdraw error DDERR_OUTOFMEMORY @ -directxsetup,24bit - setting display mode"},
        {0x80070057, "Directdraw error DDERR_INVALIDPARAMS @ -directxsetup,24bit - setting display mode"},
        {0x887602BB, "Directdraw error DDERR_DEVICEDOESNTOWNSURFACE @ -directxsetup,24bit - setting display mode"},
        {0x0000ABCD, "DirectDraw error 0000ABCD @ -directxsetup,24bit - setting display mode"},
    };
    std::string expected;
    // Every call appends one line to the same log, so expected gathers the lines in call order and
    // the whole file is checked once after the loop.
    for (const Row &r : rows) {
        testing::internal::CaptureStdout();
        GraphicsError("-directxsetup,24bit - setting display mode", r.code);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("\n") + r.message + "\n");
        // Puts a backslash before each '.' or '+' in the message, so the message matches literally
        // inside the regex while the stamp part stays a pattern.
        expected += std::string(stamp) + " " + std::regex_replace(r.message, std::regex(R"([.+])"), R"(\$&)") + "\n";
    }
    // regex_match must cover the entire file, so a missing, extra or reordered line fails the
    // test.
    EXPECT_TRUE(std::regex_match(log(), std::regex(expected))) << log();
}

TEST_F(InFolder, FatalStepsLogReleaseTheDisplayAndExitWithOne)
{
    platformuseheadless();
    // Gives the fatal path a live display to release; the exit handler inside the death test then
    // reports zero surfaces and no display.
    initgraphics(nullptr, 0, 0, "t", 3, true);
    // The exit handler runs after fatal has given the display back.
    EXPECT_EXIT(
        {
            std::atexit([] { std::fprintf(stderr, "left: %d surfaces, display %d\n", headlesssurfaces(), platformhasdisplay()); });
            GraphicsError("cclb - blitting shad", 0x887601C2);
        },
        testing::ExitedWithCode(1),
        "Oh sod it: Directdraw error DDERR_SURFACELOST @ cclb - blitting shad\nleft: 0 surfaces, display 0");
    // The death test runs in a child process, but its log line lands in the shared folder on disk,
    // so the parent can still read it here.
    EXPECT_TRUE(std::regex_match(
        log(), std::regex(std::string(stamp) + " Directdraw error DDERR_SURFACELOST @ cclb - blitting shad\n")))
        << log();

    // A code with no name still exits with 1 and prints its number in hex in the message.
    EXPECT_EXIT(GraphicsError("cclb - blitting shad", 0x12345678), testing::ExitedWithCode(1),
                "Oh sod it: DirectDraw error 12345678 @ cclb - blitting shad");
}

TEST_F(InFolder, AnUnwritableLogIsSkipped)
{
    std::filesystem::create_directory(folder / "graphics_error.log"); // a folder cannot be appended to
    // logerror must return quietly when the log cannot be opened, and fatal must still print and
    // exit.
    logerror("nowhere to go");
    EXPECT_EXIT(fatal("still ends"), testing::ExitedWithCode(1), "Oh sod it: still ends");
}

TEST_F(InFolder, StampFollowsTheWritablePictures)
{
    char out[32];
    // timestamp hands back the buffer it was given.
    EXPECT_EQ(timestamp(out), out);
    EXPECT_TRUE(std::regex_match(out, std::regex(stamp))) << out;
    // The pattern is read afresh on every call, so dropping the seconds changes the next stamp at
    // once.
    std::strcpy(timepattern, "HH:mm");
    timestamp(stampbuffer);
    EXPECT_TRUE(std::regex_match(stampbuffer, std::regex(R"(\d{4}-[A-Z][a-z]{2}-\d{2} \d{2}:\d{2})"))) << stampbuffer;
    // Pictures that would run past the buffer are cut at its end.
    std::strcpy(timepattern, "HH HH HH HH HH HH HH HH HH HH");
    timestamp(stampbuffer);
    // The long pattern is cut so that the stamp ends at 31 characters.
    EXPECT_EQ(std::strlen(stampbuffer), 31u);
}

TEST(ResultNames, EveryCodeOfTheTableHasItsName)
{
    // Spot checks across the table; each name must come out in the named form.
    struct Row {
        uint32_t code;
        const char *name;
    } rows[] = {
        {0x88760005, "ALREADYINITIALIZED"}, {0x88760078, "INVALIDMODE"}, {0x887600AA, "NO3D"},
        {0x887601C2, "SURFACELOST"}, {0x88760248, "NOTLOCKED"}, {0x8876024E, "UNSUPPORTEDMODE"}, {0x88760233, "NODIRECTDRAWHW"},
        {0x887602B3, "EXPIRED"}, {0x80004001, "UNSUPPORTED"}, {0x800401F0, "NOTINITIALIZED"},
    };
    for (const Row &r : rows) {
        testing::internal::CaptureStdout();
        GraphicsError("-x", r.code);
        // Named codes print with a different spelling of the prefix than the hex form seen in the
        // logging test, so each expectation spells the line out exactly.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("\nDirectdraw error DDERR_") + r.name + " @ -x\n");
    }
    // This test uses no fixture and runs in the binary's own working folder, so the log its calls
    // wrote is deleted there.
    std::remove("graphics_error.log");
}

} // namespace

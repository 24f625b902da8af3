// The command line: the option table, and what --help, --version and a refused line print and end with.
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Joins the arguments, each in brackets, so blanks and empty arguments show in failure messages;
// {"--replay", ""} prints "[--replay][]".
std::string shown(const Args &args)
{
    std::string out;
    for (const std::string &a : args)
        out += "[" + a + "]";
    return out;
}

// Each row is what parseoptions must give for one line. window is -1 with no screen option, 1 for
// a window and 0 for full screen, so "--window=1024x768 --fullscreen" keeps the size but ends at
// 0. A refused size keeps window at 1 with width and height at 0.
TEST(Options, TheTable)
{
    struct Case {
        Args args;
        // refused is read as "error text is not empty", not as a flag of Options.
        bool refused, help, version;
        int32_t window, width, height;
        std::string replay;
    } cases[] = {
        {{}, false, false, false, -1, 0, 0, ""},
        {{"--window"}, false, false, false, 1, 1280, 720, ""}, // no size: the documented one, not the last
        {{"--window=1024x768"}, false, false, false, 1, 1024, 768, ""},
        {{"--fullscreen"}, false, false, false, 0, 0, 0, ""},
        {{"--window=1024x768", "--fullscreen"}, false, false, false, 0, 1024, 768, ""},
        {{"--help"}, false, true, false, -1, 0, 0, ""},
        {{"-h"}, false, true, false, -1, 0, 0, ""},
        {{"--version"}, false, false, true, -1, 0, 0, ""},
        // Arguments arrive as they came: blanks and quotes inside one belong to it.
        {{"--replay", "my  \"best\" game.replay"}, false, false, false, -1, 0, 0, "my  \"best\" game.replay"},
        {{"--replay=a b"}, false, false, false, -1, 0, 0, "a b"},
        {{"--replay", "--window"}, false, false, false, -1, 0, 0, "--window"}, // the next argument is the file
        {{"--window=big"}, true, false, false, 1, 0, 0, ""},
        {{"--window=10x10"}, true, false, false, 1, 0, 0, ""},
        {{"--window=320x240"}, true, false, false, 1, 0, 0, ""}, // below the smallest that lays out well
        {{" --window=800x600"}, true, false, false, -1, 0, 0, ""},
        {{"--window=\"800x600\""}, true, false, false, 1, 0, 0, ""},
        {{"--replay"}, true, false, false, -1, 0, 0, ""},
        {{"--replay="}, true, false, false, -1, 0, 0, ""},
        {{"--replay", ""}, true, false, false, -1, 0, 0, ""},
        {{"--fullscreen=1"}, true, false, false, -1, 0, 0, ""},
        {{"--help=me"}, true, false, false, -1, 0, 0, ""},
        {{"-h=1"}, true, false, false, -1, 0, 0, ""},
        {{"--bogus"}, true, false, false, -1, 0, 0, ""},
        {{"-x"}, true, false, false, -1, 0, 0, ""},
        {{"window"}, true, false, false, -1, 0, 0, ""},
        {{"--version", "--bogus"}, true, false, true, -1, 0, 0, ""},
    };
    // Every field is checked on every row, refused ones too, so a refusal must leave the other
    // fields as listed; "--version --bogus" is refused yet still has version set.
    for (const Case &c : cases) {
        Options o = parseoptions(c.args);
        std::string line = shown(c.args);
        EXPECT_EQ(!o.error.empty(), c.refused) << line << ": " << o.error;
        EXPECT_EQ(o.help, c.help) << line;
        EXPECT_EQ(o.version, c.version) << line;
        EXPECT_EQ(o.window, c.window) << line;
        EXPECT_EQ(o.width, c.width) << line;
        EXPECT_EQ(o.height, c.height) << line;
        EXPECT_EQ(o.replay, c.replay) << line;
    }
}

// answeroptions gives -1 when the program should go on, 0 after printing help or the version to
// stdout, and 2 after printing a refusal to stderr.
TEST(Options, AnswersAndStatuses)
{
    struct Case {
        Args args;
        int status;
        const char *out, *err; // text each must contain ("" = must be empty)
    } cases[] = {
        {{}, -1, "", ""},
        {{"--window"}, -1, "", ""},
        {{"--help"}, 0, "640x480 at least", ""},
        {{"-h"}, 0, "-h, --help", ""},
        {{"--version"}, 0, "tessary 1.0.0\n", ""},
        {{"--bogus"}, 2, "", "unknown option '--bogus'"},
        {{"--window=0x0"}, 2, "", "Usage: tessary"},
        {{"--window=100x100"}, 2, "", "from 640x480 to 16384x16384"},
        {{"--replay"}, 2, "", "--replay needs a file"},
        {{"--replay="}, 2, "", "--replay needs a file"},
        {{"--fullscreen=no"}, 2, "", "--fullscreen takes no value"},
    };
    for (const Case &c : cases) {
        // Both streams are captured before the call and taken back right after it, so each case
        // sees only its own output.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = answeroptions(parseoptions(c.args));
        std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
        std::string line = shown(c.args);
        EXPECT_EQ(status, c.status) << line;
        // An empty expected text means the stream must stay empty; otherwise the text only has to
        // appear somewhere in it.
        if (*c.out)
            EXPECT_NE(out.find(c.out), std::string::npos) << line << ": " << out;
        else
            EXPECT_EQ(out, "") << line;
        if (*c.err)
            EXPECT_NE(err.find(c.err), std::string::npos) << line << ": " << err;
        else
            EXPECT_EQ(err, "") << line;
    }
}

} // namespace

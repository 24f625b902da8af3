// The command line: the option table, and what --help, --version and a refused line print and end with.
#include "app/options.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Options, TheTable)
{
    struct Case {
        const char *line;
        bool refused, help, version;
        int32_t window, width, height;
    } cases[] = {
        {"", false, false, false, -1, 0, 0},
        {"--window", false, false, false, 1, 0, 0},
        {"--window=1024x768", false, false, false, 1, 1024, 768},
        {"  --window=\"800x600\"  ", false, false, false, 1, 800, 600},
        {"--fullscreen", false, false, false, 0, 0, 0},
        {"--window=1024x768 --fullscreen", false, false, false, 0, 1024, 768},
        {"--help", false, true, false, -1, 0, 0},
        {"--version", false, false, true, -1, 0, 0},
        {"--window=big", true, false, false, 1, 0, 0},
        {"--window=10x10", true, false, false, 1, 0, 0},
        {"--fullscreen=1", true, false, false, -1, 0, 0},
        {"--help=me", true, false, false, -1, 0, 0},
        {"--bogus", true, false, false, -1, 0, 0},
        {"-h", true, false, false, -1, 0, 0},
        {"window", true, false, false, -1, 0, 0},
        {"--version --bogus", true, false, true, -1, 0, 0},
    };
    for (const Case &c : cases) {
        Options o = parseoptions(c.line);
        EXPECT_EQ(!o.error.empty(), c.refused) << c.line;
        EXPECT_EQ(o.help, c.help) << c.line;
        EXPECT_EQ(o.version, c.version) << c.line;
        EXPECT_EQ(o.window, c.window) << c.line;
        EXPECT_EQ(o.width, c.width) << c.line;
        EXPECT_EQ(o.height, c.height) << c.line;
    }
}

TEST(Options, AnswersAndStatuses)
{
    struct Case {
        const char *line;
        int status;
        const char *out, *err; // text each must contain ("" = must be empty)
    } cases[] = {
        {"", -1, "", ""},
        {"--window", -1, "", ""},
        {"--help", 0, "--window[=WIDTHxHEIGHT]", ""},
        {"--version", 0, "tessary 1.0.0\n", ""},
        {"--bogus", 2, "", "unknown option '--bogus'"},
        {"--window=0x0", 2, "", "Usage: tessary"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = answeroptions(parseoptions(c.line));
        std::string out = testing::internal::GetCapturedStdout(), err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status) << c.line;
        if (*c.out)
            EXPECT_NE(out.find(c.out), std::string::npos) << c.line << ": " << out;
        else
            EXPECT_EQ(out, "") << c.line;
        if (*c.err)
            EXPECT_NE(err.find(c.err), std::string::npos) << c.line << ": " << err;
        else
            EXPECT_EQ(err, "") << c.line;
    }
}

} // namespace

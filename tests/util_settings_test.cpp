// settings.ini: what is read from files good and bad, what is written, and a folder that cannot be.
#include "util/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Each test works in its own folder under the gtest temporary directory, with path naming
// settings.ini inside it.
class Settings : public testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::path(testing::TempDir()) / ("settings-test" + std::to_string(getpid())); // cases run side by side
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "settings.ini").string();
    }
    void TearDown() override
    {
        // The settings are held by free functions for the whole process, so they are reloaded from
        // an empty path before the next test.
        loadsettings("");
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    void write(const std::string &bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string read()
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Loads the file and returns the lines written to standard error meanwhile.
    int loadcountinglines()
    {
        // Only newline characters are counted, so a message that lacks a final newline would not
        // count as a line.
        testing::internal::CaptureStderr();
        loadsettings(path);
        std::string err = testing::internal::GetCapturedStderr();
        return int(std::count(err.begin(), err.end(), '\n'));
    }
    fs::path dir;
    std::string path;
};

TEST_F(Settings, FilesGoodAndBad)
{
    struct Case {
        const char *what;
        // Whether a file is written at all is decided by exists, not by bytes.
        std::string bytes; // null: no file
        bool exists;
        const char *colourblind, *fullscreen, *window, *volume; // null: unset
        // Each row that has any rejected line expects exactly one error line, so two unknown keys
        // in one file still report one line.
        int errorlines;
    } cases[] = {
        {"missing file", "", false, nullptr, nullptr, nullptr, nullptr, 0},
        {"empty file", "", true, nullptr, nullptr, nullptr, nullptr, 0},
        {"good file", "# mine\n[tessary]\ncolourblind = 1\nfullscreen=0\n  window =  1024x768 \r\nvolume = 100\n", true,
         "1", "0", "1024x768", "100", 0},
        {"unknown keys", "colourblind = 1\nspeed = 11\ntheme = dark\n", true, "1", nullptr, nullptr, nullptr, 1},
        {"out of range", "volume = 101\nwindow = 100x100\ncolourblind = 2\nfullscreen = yes\nmute = 1\n", true,
         nullptr, nullptr, nullptr, nullptr, 1},
        {"numbers too long or signed", "volume = -5\nwindow = 99999999x720\nvolume = 0050\n", true, nullptr, nullptr,
         nullptr, "0050", 1},
        {"damaged bytes", std::string("colourblind = 1\n\x01\x02\xff\x00garbage\nwindow\n=\nvolume = 7", 47), true, "1",
         nullptr, nullptr, "7", 1},
        {"last of a repeated key", "fullscreen = 1\nfullscreen = 0\n", true, nullptr, "0", nullptr, nullptr, 0},
    };
    // A comment, a section header, spaces around '=' and a trailing CR are accepted; volume 101,
    // window 100x100, colourblind 2 and fullscreen yes are rejected; "0050" is kept as written
    // while -5 and an eight-digit width are not; the last value of a repeated key wins.
    for (const Case &c : cases) {
        // Each row starts without a file, so a row with exists false never sees the file of the
        // row before.
        fs::remove(path);
        if (c.exists)
            write(c.bytes);
        EXPECT_EQ(loadcountinglines(), c.errorlines) << c.what;
        auto same = [](const char *got, const char *want) {
            // A null expectation requires getsetting to return null; otherwise the returned text
            // must equal the expected text.
            return want ? got && std::string(got) == want : got == nullptr;
        };
        EXPECT_TRUE(same(getsetting("colourblind"), c.colourblind)) << c.what;
        EXPECT_TRUE(same(getsetting("fullscreen"), c.fullscreen)) << c.what;
        EXPECT_TRUE(same(getsetting("window"), c.window)) << c.what;
        EXPECT_TRUE(same(getsetting("volume"), c.volume)) << c.what;
    }
}

TEST_F(Settings, AHugeFileIsReadOnlyAtItsStart)
{
    // Only the start of a file this large is read, so the first line counts, fullscreen after the
    // long line is never seen, and one error line is reported.
    write("colourblind = 1\n" + std::string(200000, '#') + "\nfullscreen = 0\n");
    EXPECT_EQ(loadcountinglines(), 1);
    EXPECT_STREQ(getsetting("colourblind"), "1");
    EXPECT_EQ(getsetting("fullscreen"), nullptr);
}

TEST_F(Settings, SettingWritesTheWholeFileAndSurvivesAReload)
{
    // None of these folders exists yet, so setsetting has to create them before writing.
    path = (dir / "new" / "folder" / "settings.ini").string(); // folders are made
    loadsettings(path);
    EXPECT_TRUE(setsetting("colourblind", "1"));
    EXPECT_TRUE(setsetting("window", "800x600"));
    EXPECT_TRUE(setsetting("colourblind", "0"));
    // A rejected value or an unknown key returns false and leaves the file as it was, so the file
    // read back holds only the header and the two accepted keys, with the later colourblind value
    // replacing the earlier one.
    EXPECT_FALSE(setsetting("colourblind", "maybe"));
    EXPECT_FALSE(setsetting("nonsense", "1"));
    EXPECT_EQ(read(), "# Tessary settings, written by the game.\ncolourblind = 0\nwindow = 800x600\n");
    // Exactly one entry in the folder shows that writing the file left no temporary file beside
    // it.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(path).parent_path()), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
    loadsettings(path);
    EXPECT_STREQ(getsetting("colourblind"), "0");
    // getsettingint returns the parsed value of a set key and the given default for an unset key,
    // as volume shows with 7.
    EXPECT_EQ(getsettingint("colourblind", 7), 0);
    EXPECT_EQ(getsettingint("volume", 7), 7);
    EXPECT_STREQ(getsetting("window"), "800x600");
}

TEST_F(Settings, AFolderThatCannotBeWrittenKeepsTheValueForTheRun)
{
    // A file where the folder should be stops the writing for everyone, root included.
    write("colourblind = 1\n");
    // The path runs through settings.ini, a regular file, so no folder can be created there
    // whatever the user's rights.
    std::string blocked = path + "/tessary/settings.ini";
    loadsettings(blocked);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(setsetting("colourblind", "1"));
    std::string err = testing::internal::GetCapturedStderr();
    // The failed write reports one error line, yet the value stays in memory for the rest of the
    // run.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_STREQ(getsetting("colourblind"), "1");
    // A folder without write permission (not a hindrance to root, so only the outcome is checked).
    path = (dir / "ro" / "settings.ini").string();
    fs::create_directories(dir / "ro");
    write("fullscreen = 0\n");
    // Mode 0500 leaves the owner only read and search rights on the folder.
    chmod((dir / "ro").c_str(), 0500);
    loadsettings(path);
    testing::internal::CaptureStderr();
    bool written = setsetting("fullscreen", "1");
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(getsetting("fullscreen"), "1");
    // Either outcome is accepted: if the write succeeded the file is rewritten with the header,
    // otherwise the old file is untouched.
    EXPECT_EQ(read(), written ? "# Tessary settings, written by the game.\nfullscreen = 1\n" : "fullscreen = 0\n");
    chmod((dir / "ro").c_str(), 0700);
}

TEST(SettingsPath, FollowsTheConfigFolderVariables)
{
    struct Case {
        const char *config, *home, *path;
    } cases[] = {
        {"/cfg", "/home/ada", "/cfg/tessary/settings.ini"},
        {nullptr, "/home/ada", "/home/ada/.config/tessary/settings.ini"},
        {"", "/home/ada", "/home/ada/.config/tessary/settings.ini"},
        {"relative/path", "/home/ada", "/home/ada/.config/tessary/settings.ini"},
        {nullptr, nullptr, ""},
    };
    // The values are copied at once, since a pointer returned by getenv may be invalidated by a
    // later setenv or unsetenv.
    const char *oldconfig = std::getenv("XDG_CONFIG_HOME"), *oldhome = std::getenv("HOME");
    std::string savedconfig = oldconfig ? oldconfig : "", savedhome = oldhome ? oldhome : "";
    for (const Case &c : cases) {
        c.config ? setenv("XDG_CONFIG_HOME", c.config, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(settingspath(), c.path) << (c.config ? c.config : "(unset)");
    }
    oldconfig ? setenv("XDG_CONFIG_HOME", savedconfig.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
    oldhome ? setenv("HOME", savedhome.c_str(), 1) : unsetenv("HOME");
}

// Width must lie between 640 and 16384 and height between 480 and 16384, the separator is x in
// either case, and spaces or a sign are refused; on failure both outputs end as 0.
TEST(WindowSize, Parsing)
{
    struct Case {
        const char *text;
        bool ok;
        int32_t w, h;
    } cases[] = {
        {"1024x768", true, 1024, 768}, {"640X480", true, 640, 480}, {"16384x16384", true, 16384, 16384},
        {"639x480", false, 0, 0},      {"640x479", false, 0, 0},    {"320x240", false, 0, 0},
        {"16385x720", false, 0, 0},    {"1024", false, 0, 0},
        {"x768", false, 0, 0},         {"1024x", false, 0, 0},      {"1024 x 768", false, 0, 0},
        {"+1024x768", false, 0, 0},    {"", false, 0, 0},           {nullptr, false, 0, 0},
    };
    for (const Case &c : cases) {
        int32_t w = 0, h = 0;
        EXPECT_EQ(parsewindowsize(c.text, &w, &h), c.ok) << (c.text ? c.text : "null");
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

} // namespace

// The per-user folders: an XDG variable counts only when it is an absolute path, and so does HOME.
#include "util/datadir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Each row gives XDG_DATA_HOME, HOME and the expected folder: a trailing slash is not doubled, so
// "/data/" gives "/data/tessary" just as "/data" does, and when neither value is an absolute path
// the result is the empty string.
TEST(DataDir, PerUserFolderFollowsTheEnvironment)
{
    struct Case {
        const char *xdg, *home, *folder;
    } cases[] = {
        {"/data", "/home/ada", "/data/tessary"},
        {"/data/", "/home/ada", "/data/tessary"},
        {nullptr, "/home/ada", "/home/ada/.local/share/tessary"},
        {"", "/home/ada", "/home/ada/.local/share/tessary"},
        {"relative/data", "/home/ada", "/home/ada/.local/share/tessary"},
        {"./data", "/home/ada/", "/home/ada/.local/share/tessary"},
        {nullptr, nullptr, ""},
        {"", "", ""},
        {"relative", "also/relative", ""},
    };
    // The third argument is the fallback below HOME, so "/home/ada" with ".local/share" gives
    // "/home/ada/.local/share/tessary".
    for (const Case &c : cases)
        EXPECT_EQ(userfolder(c.xdg, c.home, ".local/share"), c.folder)
            << "XDG_DATA_HOME=" << (c.xdg ? c.xdg : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
}

// The data and the config folder read their own variables under the one rule.
TEST(DataDir, DataAndConfigFoldersReadTheirVariables)
{
    struct Case {
        const char *data, *config, *home, *datafolder, *configfolder;
    } cases[] = {
        {"/d", "/c", "/home/ada", "/d/tessary", "/c/tessary"},
        {"d", "c", "/home/ada", "/home/ada/.local/share/tessary", "/home/ada/.config/tessary"},
        {nullptr, "/c", "relative", "", "/c/tessary"},
    };
    // The real values are saved first and restored at the end, so later tests in the same process
    // see the environment they started with.
    const char *names[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "HOME"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; i++) {
        const char *v = std::getenv(names[i]);
        // had tells an unset variable from one set to an empty string, so restoring can unset it
        // rather than set it to "".
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
    }
    for (const Case &c : cases) {
        const char *values[] = {c.data, c.config, c.home};
        for (int i = 0; i < 3; i++)
            values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        // In the third row the data folder is empty because HOME is relative, while an absolute
        // XDG_CONFIG_HOME alone still gives "/c/tessary".
        EXPECT_EQ(userdatafolder(), c.datafolder) << (c.data ? c.data : "(unset)");
        EXPECT_EQ(userconfigfolder(), c.configfolder) << (c.config ? c.config : "(unset)");
    }
    for (int i = 0; i < 3; i++)
        had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
}

} // namespace

// Where font.dat and skysphere.bmp are looked for and found.
#include "app/datafiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each row gives a user folder, the program's path and the data folder's path from the program's
// folder. The expected order is the user folder, then the program's folder, then that folder
// joined with the relative path: /opt/t/bin with ../share/tessary gives /opt/t/share/tessary. In
// the third row the user folder is also the program's folder, so it appears only once. An empty
// user or program path drops the folders it would give.
TEST(DataFiles, FoldersInOrderWithoutRepeats)
{
    using Folders = std::vector<std::string>;
    struct Case {
        std::string user, program, fromBin;
        Folders folders;
    } cases[] = {
        {"/u/tessary", "/opt/t/bin/tessary", "../share/tessary", {"/u/tessary", "/opt/t/bin", "/opt/t/share/tessary"}},
        {"/u/tessary", "/usr/games/tessary", "../share/games/tessary", {"/u/tessary", "/usr/games", "/usr/share/games/tessary"}},
        {"/src/build", "/src/build/tessary", "../share/tessary", {"/src/build", "/src/share/tessary"}},
        {"/u/tessary", "", "../share/tessary", {"/u/tessary"}},
        {"", "/opt/t/bin/tessary", "../share/tessary", {"/opt/t/bin", "/opt/t/share/tessary"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(datafolders(c.user, c.program, c.fromBin), c.folders) << c.user << " " << c.program;
}

// A per-user folder, a build folder and an install tree, each holding the data files a row asks for.
class Lookup : public testing::Test {
protected:
    fs::path root;
    std::vector<std::string> folders;
    void SetUp() override
    {
        // Naming the tree by process id keeps separate test processes apart; remove_all clears
        // anything a run with the same id left behind.
        root = fs::path(testing::TempDir()) / ("lookup" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "user");
        fs::create_directories(root / "prefix/bin");
        fs::create_directories(root / "prefix/share/tessary");
        // Per the first test, the folders come out as user, prefix/bin, then prefix/share/tessary.
        folders = datafolders((root / "user").string(), (root / "prefix/bin/tessary").string(), "../share/tessary");
    }
    void TearDown() override { fs::remove_all(root); }
    // The file's parent folder must already exist, which SetUp ensures for the three folders.
    void put(const std::string &where) { std::ofstream(root / where) << "data"; }
    std::string at(const std::string &where) { return (root / where).string(); }
};

TEST_F(Lookup, FirstPlaceHoldingTheFileWins)
{
    struct Case {
        std::vector<std::string> files;
        std::string found;
    } cases[] = {
        {{"user/font.dat", "prefix/bin/font.dat", "prefix/share/tessary/font.dat"}, "user/font.dat"},
        {{"user/font.dat", "prefix/share/tessary/font.dat"}, "user/font.dat"},
        {{"prefix/bin/font.dat", "prefix/share/tessary/font.dat"}, "prefix/bin/font.dat"},
        {{"prefix/share/tessary/font.dat", "user/skysphere.bmp"}, "prefix/share/tessary/font.dat"},
    };
    for (const Case &c : cases) {
        // Clearing font.dat from every folder before each row stops one row's files from deciding
        // the next; fs::remove on an absent file just returns false.
        for (const char *folder : {"user", "prefix/bin", "prefix/share/tessary"})
            fs::remove(root / folder / "font.dat");
        for (const std::string &file : c.files)
            put(file);
        // The last row has only share holding font.dat; skysphere.bmp in user does not count for a
        // different name.
        EXPECT_EQ(finddatafile("font.dat", folders).path, at(c.found)) << c.found;
    }
}

// A folder called font.dat in user is passed over, so all three candidates are reported. `looked`
// lists them in folder order, and the message must start with the file name (rfind at 0 tests the
// prefix) and name every place.
TEST_F(Lookup, MissingFileNamesEveryPlaceLookedAt)
{
    // A folder of the file's name is not the file.
    fs::create_directories(root / "user/font.dat");
    put("prefix/share/tessary/skysphere.bmp");
    DataFile font = finddatafile("font.dat", folders);
    EXPECT_EQ(font.path, "");
    std::vector<std::string> places = {at("user/font.dat"), at("prefix/bin/font.dat"), at("prefix/share/tessary/font.dat")};
    EXPECT_EQ(font.looked, places);
    std::string line = missingdatafile(font);
    EXPECT_EQ(line.rfind("font.dat", 0), 0u) << line;
    for (const std::string &place : places)
        EXPECT_NE(line.find(place), std::string::npos) << line;
}

TEST_F(Lookup, EnteringCreatesPrivateFoldersAndChangesIntoThem)
{
    fs::path before = fs::current_path();
    fs::path folder = root / "home/.local/share/tessary";
    EXPECT_EQ(enterfolder(folder.string()), "");
    EXPECT_EQ(fs::current_path(), folder);
    struct stat info;
    ASSERT_EQ(stat((root / "home/.local").c_str(), &info), 0);
    // Only the permission bits are compared: the intermediate folder .local must be private to its
    // owner.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // An existing folder is entered as it is.
    fs::current_path(before);
    EXPECT_EQ(enterfolder(folder.string()), "");
    EXPECT_EQ(fs::current_path(), folder);

    // A file in the way: an error naming it, and the current folder is kept.
    put("blocker");
    // A regular file where a folder is needed makes enterfolder return a non-empty message naming
    // it, and leaves the current folder unchanged.
    std::string problem = enterfolder(at("blocker/tessary"));
    EXPECT_NE(problem.find("blocker"), std::string::npos) << problem;
    EXPECT_EQ(fs::current_path(), folder);
    // Leaving the tree before TearDown deletes it keeps later tests from running in a removed
    // folder.
    fs::current_path(before);
}

TEST(DataFiles, ProgramPathIsThisProgram)
{
    std::string self = programpath();
    EXPECT_EQ(fs::path(self).filename(), "app_datafiles_test");
    EXPECT_TRUE(fs::path(self).is_absolute());
}

} // namespace

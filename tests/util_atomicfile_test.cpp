// Replacing a file whole: the new bytes or the old ones, never a mixture, and nothing left beside it.
// (What a failing or killed system call leaves is checked through the high-score table's save.)
#include "util/atomicfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class AtomicFile : public testing::Test {
protected:
    fs::path dir;
    std::string path;
    void SetUp() override
    {
        dir = fs::path(testing::TempDir()) / ("atomicfile" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "file.dat").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const std::string &where, const std::string &bytes) { std::ofstream(where, std::ios::binary) << bytes; }
    std::string read()
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int replace(const std::string &bytes) { return replacefile(path, bytes.data(), bytes.size()); }
    std::vector<std::string> files()
    {
        std::vector<std::string> names;
        for (const fs::directory_entry &e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_F(AtomicFile, MakesOrReplacesTheFileAndLeavesNothingBeside)
{
    mode_t mask = umask(022);
    EXPECT_EQ(replace("first"), 0);
    umask(mask);
    EXPECT_EQ(read(), "first");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(replace(""), 0);
    EXPECT_EQ(read(), "");
    // The temporary file of a writer killed before its rename, longer than the new bytes, is taken over.
    write(path + ".tmp", std::string(4096, 'x'));
    EXPECT_EQ(replace("second"), 0);
    EXPECT_EQ(read(), "second");
    EXPECT_EQ(files(), std::vector<std::string>{"file.dat"});
}

TEST_F(AtomicFile, AFailureSaysWhyAndKeepsTheOldFile)
{
    write(path, "old");
    // No such folder; a folder where the temporary file would go; a folder in the file's place.
    EXPECT_EQ(replacefile((dir / "missing" / "file.dat").string(), "new", 3), ENOENT);
    fs::create_directory(path + ".tmp");
    EXPECT_EQ(replace("new"), EISDIR);
    EXPECT_EQ(read(), "old");
    fs::remove(path + ".tmp");
    std::string folder = (dir / "folder").string();
    fs::create_directory(folder);
    EXPECT_NE(replacefile(folder, "new", 3), 0);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(files().size(), 2u) << "a temporary file was left behind";
}

TEST_F(AtomicFile, WritersOfOnePathTakeTurns)
{
    // Each writer has its own length and byte, so a reader can tell a whole file from a mixture.
    const int writers = 4, rounds = 40;
    std::atomic<bool> done{false};
    std::atomic<int> failures{0}, mixtures{0};
    ASSERT_EQ(replace(std::string(100, 'a')), 0);
    std::thread reader([&] {
        while (!done) {
            std::string now = read();
            bool whole = !now.empty() && now.find_first_not_of(now[0]) == std::string::npos &&
                         now.size() == size_t(100 * (now[0] - 'a' + 1));
            mixtures += whole ? 0 : 1;
        }
    });
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; w++)
        threads.emplace_back([&, w] {
            std::string bytes(size_t(100 * (w + 1)), char('a' + w));
            for (int i = 0; i < rounds; i++)
                failures += replace(bytes) != 0;
        });
    for (std::thread &t : threads)
        t.join();
    done = true;
    reader.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(mixtures, 0);
    EXPECT_EQ(files(), std::vector<std::string>{"file.dat"});
}

} // namespace

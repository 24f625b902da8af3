// Saving the high-score table when the system calls of the save fail or the process is killed in the
// middle of them: the file always holds the old table or the new one, the return value says which,
// and no temporary file outlives the next save.
#include "scores/hiscores.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The change every save makes: a new best result at the top.
void addresult(HighScoreEntry *table)
{
    HighScoreEntry e = defaultscore();
    std::strcpy(e.name, "New best");
    e.score = table[0].score + 1000;
    insertscore(e, table);
}

// Run as a child under strace: loads the table from one file, saves the changed table to another
// and reports through the exit status whether the save says it replaced the file.
const int childmode = [] {
    const char *from = std::getenv("TESSARY_SAVE_FROM"), *to = std::getenv("TESSARY_SAVE_TO");
    if (!from || !to)
        return 0;
    HighScoreEntry *table = loadscores(from);
    addresult(table);
    _exit(savescores(table, to) ? 0 : 3);
}();

Bytes readbytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writebytes(const std::string &path, const Bytes &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
}

// The file a table makes: every entry followed by a skip count of 0.
Bytes filebytes(const HighScoreEntry *table)
{
    Bytes b;
    for (int i = 0; i < scoreslots; i++) {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(&table[i]);
        b.insert(b.end(), p, p + sizeof(HighScoreEntry));
        b.insert(b.end(), 4, 0);
    }
    return b;
}

std::set<std::string> filesin(const std::string &folder)
{
    std::set<std::string> names;
    DIR *dir = opendir(folder.c_str());
    while (const dirent *e = dir ? readdir(dir) : nullptr)
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.insert(e->d_name);
    if (dir)
        closedir(dir);
    return names;
}

std::string selfpath()
{
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, (size_t)n) : std::string();
}

} // namespace

TEST(SaveFaults, EveryFailedOrKilledCallLeavesTheOldOrTheNewTable)
{
    if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot trace here";

    char pattern[] = "/tmp/tessary_savefaultsXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern, path = folder + "/hiscores.dat", source = folder + ".source";
    const std::string log = folder + ".log";

    HighScoreEntry *table = loadscores(path.c_str());
    table[0].score = 500;
    std::strcpy(table[0].name, "Old best");
    const Bytes oldbytes = filebytes(table);
    addresult(table);
    const Bytes newbytes = filebytes(table);
    freescores(table);
    writebytes(source, oldbytes);

    struct Call {
        const char *syscalls;
    } calls[] = {{"openat"}, {"flock"}, {"ftruncate"}, {"write"}, {"fsync"}, {"close"},
                 {"rename,renameat,renameat2"}};
    const char *actions[] = {"error=ENOSPC", "signal=KILL"};
    std::set<std::string> met; // the calls that failed or were killed, with how
    for (const Call &call : calls)
        for (const char *action : actions)
            for (int n = 1; n < 20; n++) {
                std::string what = std::string(call.syscalls) + " " + action + " at call " + std::to_string(n);
                SCOPED_TRACE(what);
                writebytes(path, oldbytes);
                // Only calls on the table file, its temporary file and their folder fail.
                std::string command = "TESSARY_SAVE_FROM='" + source + "' TESSARY_SAVE_TO='" + path +
                                      "' strace -f -qq -o '" + log + "' -P '" + path + "' -P '" + path +
                                      ".tmp' -P '" + folder + "' -e trace=" + call.syscalls +
                                      " -e inject=" + call.syscalls + ":" + action + ":when=" + std::to_string(n) +
                                      " '" + selfpath() + "' >/dev/null 2>&1";
                int status = std::system(command.c_str());
                ASSERT_TRUE(WIFEXITED(status));
                int code = WEXITSTATUS(status);
                std::string trace;
                {
                    std::ifstream in(log);
                    trace.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                }
                bool hit = trace.find("INJECTED") != std::string::npos || code == 128 + SIGKILL;
                Bytes now = readbytes(path);
                EXPECT_TRUE(now == oldbytes || now == newbytes);
                if (code == 0)
                    EXPECT_EQ(now, newbytes) << "the save said it replaced the file";
                else if (code == 3)
                    EXPECT_EQ(now, oldbytes) << "the save said it failed";
                else
                    EXPECT_EQ(code, 128 + SIGKILL) << trace;

                // The next save, with a leftover of the old temporary naming beside it, leaves
                // nothing but the table.
                writebytes(path + ".tmp4242", Bytes(10, 1));
                HighScoreEntry *next = loadscores(path.c_str());
                EXPECT_TRUE(savescores(next, path.c_str()));
                EXPECT_EQ(filesin(folder), std::set<std::string>{"hiscores.dat"});
                if (!hit)
                    break; // the save makes fewer such calls
                met.insert(std::string(call.syscalls) + " " + action);
            }
    // Every kind of call was met, in both ways: the injection really happened.
    EXPECT_EQ(met.size(), 2 * std::size(calls));
    std::system(("rm -rf '" + folder + "' '" + source + "' '" + log + "'").c_str());
}

// Kept replays: their names, pruning beside the table, and sending one after its result's upload.
#include "scores/replays.h"

#include "net_testserver.h"
#include "scores/upload.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Runs at static initialization, before any test, and clears both proxy variables so the
// environment cannot affect how the uploads reach the local test server.
const bool noproxy = [] {
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    return true;
}();

// The entry starts zeroed and strncpy copies at most one byte less than each field, so both
// strings keep a terminator.
HighScoreEntry entry(const char *name, uint32_t score, uint32_t smash, float time, const char *date)
{
    HighScoreEntry e{};
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.score = score;
    e.smash = smash;
    e.time = time;
    std::strncpy(e.date, date, sizeof e.date - 1);
    return e;
}

// Each test in a fresh folder of its own.
class Replays : public testing::Test {
protected:
    // Moves into a fresh temporary folder, since replay paths are relative; TearDown returns to
    // the previous directory before removing it.
    void SetUp() override
    {
        previous = fs::current_path();
        char pattern[] = "/tmp/tessary_replays_XXXXXX";
        folder = mkdtemp(pattern);
        fs::current_path(folder);
    }
    void TearDown() override
    {
        fs::current_path(previous);
        fs::remove_all(folder);
    }
    fs::path previous, folder;
};

// Waits up to 3000 polls of 5 ms, about 15 seconds, for the running upload count to reach zero,
// and tells whether it did.
bool uploadsdone()
{
    for (int i = 0; i < 3000 && uploadsrunning.load() != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return uploadsrunning.load() == 0;
}

} // namespace

TEST_F(Replays, NamesComeFromTheResultAndStayInTheFolder)
{
    // Space and colon in the date become _ and -, and in the second case each dot, slash and the
    // newline of ../x/y becomes a dash, giving ---x-y-.
    EXPECT_EQ(replaypath(entry("Ada", 1234, 56, 83.25f, "2026-Dec-13 04:48")), "replays/1234-56-42a68000-2026-Dec-13_04-48.replay");
    // The name is not part of it (it is typed after the game); odd date bytes cannot leave the folder.
    EXPECT_EQ(replaypath(entry("Bob", 1, 2, 0.0f, "../x/y\n")), "replays/1-2-00000000----x-y-.replay");
}

TEST_F(Replays, KeepsTheTablesGamesAndTheNewestOthers)
{
    HighScoreEntry *table = loadscores("hiscores.dat");
    table[0] = entry("Ada", 900, 10, 60.0f, "2026-Dec-01 10:00");
    table[1] = entry("Bob", 800, 10, 60.0f, "2026-Dec-01 11:00");
    // Dated 1000 hours back so that only their place in the table, not their age, can save them
    // from pruning.
    auto old = fs::file_time_type::clock::now() - std::chrono::hours(1000);
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(savereplay("table game", table[i], nullptr));
        fs::last_write_time(replaypath(table[i]), old); // older than every other
    }
    for (uint32_t i = 0; i < 25; i++) {
        HighScoreEntry other = entry("", i, 0, 1.0f, "2026-Dec-02 10:00");
        ASSERT_TRUE(savereplay("other game", other, table));
        fs::last_write_time(replaypath(other), old + std::chrono::minutes(i + 1));
    }
    prunereplays(table);
    EXPECT_TRUE(hasreplay(table[0]));
    EXPECT_TRUE(hasreplay(table[1]));
    // The 25 other games are dated one minute apart; the 20 newest, i from 5 to 24, survive beside
    // the two table games, 22 files in all.
    for (uint32_t i = 0; i < 25; i++)
        EXPECT_EQ(hasreplay(entry("", i, 0, 1.0f, "2026-Dec-02 10:00")), i >= 5) << i;
    int files = 0;
    for (const auto &f : fs::directory_iterator("replays")) {
        EXPECT_EQ(f.path().extension(), ".replay") << "a temporary file was left: " << f.path();
        files++;
    }
    EXPECT_EQ(files, 22);
    freescores(table);
}

TEST_F(Replays, SentAfterASuccessfulUploadOnly)
{
    using namespace std::string_literals;
    const std::string ok = "HTTP/1.1 200 OK\r\n\r\nUpload successful.";
    // The s suffix keeps the embedded zero byte, and the blank-line sequence inside checks that
    // the body is sent by length: 6 + 1 + 5 + 4 + 4 gives the Content-Length of 20.
    const std::string bytes = "replay\0bytes\r\n\r\nmore"s;
    // The space and & in the name and the space and colon in the date must come out
    // percent-escaped in the replay request.
    HighScoreEntry e = entry("Ada Lovelace&co", 1234, 56, 83.25f, "2026-Dec-13 04:48");
    ASSERT_TRUE(savereplay(bytes, e, nullptr));
    struct Case {
        const char *what;
        std::vector<std::string> packets;
        int requests, status;
    } cases[] = {
        {"upload taken", {ok}, 2, 2},
        {"upload refused", {"HTTP/1.1 403 Forbidden\r\n\r\n"}, 1, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ServerScript script{c.packets};
        // A taken upload leads to a second connection for the replay, so the server allows two.
        script.connections = 2;
        script.wholebody = true;
        script.pausems = 0;
        TestServer server(script);
        std::string address = "http://127.0.0.1:" + std::to_string(server.port) + "/games/tessary/hidden/uploadscore.php";
        startupload(e, address.c_str());
        ASSERT_TRUE(uploadsdone());
        EXPECT_EQ(uploadstatus.load(), c.status); // the replay's fate never shows
        std::vector<std::string> requests = server.requests();
        // A refused upload ends after its one request, with no replay sent.
        ASSERT_EQ((int)requests.size(), c.requests);
        EXPECT_EQ(requests[0], "GET " + uploadurl(e, address.c_str()) + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                   std::to_string(server.port) + "\r\nConnection: close\r\n\r\n");
        if (c.requests == 2) {
            std::string host = "127.0.0.1:" + std::to_string(server.port);
            EXPECT_EQ(requests[1], "POST http://" + host +
                                       "/api/replays?name=Ada%20Lovelace%26co&score=1234&smash=56&time=83.250000&date=2026-Dec-13%2004%3A48"
                                       " HTTP/1.1\r\nHost: " + host +
                                       "\r\nContent-Type: application/octet-stream\r\nContent-Length: 20\r\nConnection: close\r\n\r\n" +
                                       bytes);
        }
    }
}

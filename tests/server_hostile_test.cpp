// Hostile clients against the real tessary-server: while each keeps its connections busy, a normal
// client's GET / is answered within a second and the server's memory stays under 64 MB. Also the
// per-address connection limit, and SIGTERM while a replay is being played.
#include "bench/hostile.h"
#include "bench/replaybot.h"
#include "game/replay.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const std::string binary = TESSARY_BUILD_DIR "/tessary-server";
#ifdef __SANITIZE_ADDRESS__
constexpr long memorycap = 256 * 1024; // kB: AddressSanitizer's shadow and quarantine come on top
#else
constexpr long memorycap = 64 * 1024; // kB
#endif

// Waits until done() holds; false when it did not within seconds.
bool waitfor(const std::function<bool()> &done, double seconds)
{
    auto until = hostile::Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (hostile::Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(ServerHostile, ANormalClientIsServedDuringEveryAttack)
{
    // No per-address limit here: these clients could as well come from as many addresses.
    hostile::Server server(binary, {"--upload-rate", "0", "--connections-per-address", "0", "--request-timeout", "2"});
    ASSERT_GT(server.port, 0) << server.log;
    const int port = server.port;
    struct Case {
        const char *name;
        std::function<std::unique_ptr<hostile::Attack>()> start;
        std::function<void(hostile::Attack &)> check; // what the attackers themselves got
    } cases[] = {
        {"200 slow heads", [&] { return hostile::slowheads(port, 200); },
         [&](hostile::Attack &a) {
             // Cut off at the request deadline, with a 408, however steadily they trickle.
             EXPECT_TRUE(waitfor([&] { return a.closed == 200; }, 6)) << a.closed;
             EXPECT_EQ(a.firstanswer.rfind("HTTP/1.1 408", 0), 0u) << a.firstanswer;
         }},
        {"64 slow bodies", [&] { return hostile::slowbodies(port, 64); },
         [&](hostile::Attack &a) { EXPECT_TRUE(waitfor([&] { return a.closed == 64; }, 6)) << a.closed; }},
        {"an endless body", [&] { return hostile::endlessbody(port); },
         [&](hostile::Attack &a) {
             // Refused from its head: the server reads next to none of it.
             EXPECT_TRUE(waitfor([&] { return a.closed == 1; }, 6));
             EXPECT_EQ(a.firstanswer.rfind("HTTP/1.1 413", 0), 0u) << a.firstanswer;
             EXPECT_LT(a.sent.load(), 32ll << 20);
         }},
        {"64 range requests", [&] { return hostile::ranges(port, 64); },
         [&](hostile::Attack &a) {
             std::string answer = hostile::readall(a.sockets[0], 5);
             EXPECT_EQ(hostile::statusof(answer), 200);
             EXPECT_LT(answer.size(), 8192u); // the page once, not 2,600 times
         }},
        {"1,000 idle connections", [&] { return hostile::idle(port, 1000); }, nullptr},
        {"64 oversized bodies behind Expect: 100-continue", [&] { return hostile::expectcontinue(port, 64); },
         [&](hostile::Attack &a) {
             std::string answer = hostile::readall(a.sockets[0], 5);
             EXPECT_EQ(hostile::statusof(answer), 413) << answer.substr(0, 80);
             EXPECT_EQ(answer.find("100 Continue"), std::string::npos);
         }},
    };
    for (const Case &c : cases) {
        auto attack = c.start();
        int status = 0;
        double seconds = hostile::timedget(port, 1.0, &status);
        EXPECT_GT(seconds, 0) << c.name << ": status " << status;
        EXPECT_LT(server.rss(), memorycap) << c.name;
        if (c.check)
            c.check(*attack);
        EXPECT_LT(server.rss(), memorycap) << c.name;
    }
    EXPECT_GT(hostile::timedget(port, 1.0), 0);
    EXPECT_EQ(server.stop(), 0);
}

TEST(ServerHostile, ConnectionsPerAddressAreLimited)
{
    hostile::Server server(binary, {"--connections-per-address", "16"});
    ASSERT_GT(server.port, 0) << server.log;
    auto held = hostile::idle(server.port, 16);
    int extra = hostile::connectto(server.port);
    ASSERT_GE(extra, 0);
    // Closed at once, before any answer; another address is served as ever.
    EXPECT_EQ(hostile::readall(extra, 5), "");
    close(extra);
    EXPECT_GT(hostile::timedget(server.port, 1.0, nullptr, "127.0.0.2"), 0);
    held.reset();
    EXPECT_TRUE(waitfor([&] { return hostile::timedget(server.port, 1.0, nullptr, "127.0.0.1") > 0; }, 5));
}

TEST(ServerHostile, SigtermAbandonsRunningChecks)
{
    hostile::Server server(binary, {"--upload-rate", "0"});
    ASSERT_GT(server.port, 0) << server.log;
    // A steady player's long game, plausible and a while to play again, sent eight times: the
    // workers are busy with it and more waits.
    GameState end;
    std::string bytes = encodereplay(replaybot::recordbot(7, 36000, &end));
    char claim[256];
    std::snprintf(claim, sizeof claim, "/api/replays?name=bot&score=%u&smash=%u&time=%f&date=2026-Jan-01%%2000:00",
                  end.score, end.bestsmash, (double)(float)end.time);
    freegame(end);
    for (int k = 0; k < 8; k++) {
        int s = hostile::connectto(server.port);
        hostile::sendall(s, std::string("POST ") + claim + " HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                std::to_string(bytes.size()) + "\r\n\r\n" + bytes);
        EXPECT_EQ(hostile::statusof(hostile::readall(s, 5)), 202) << k;
        close(s);
    }
    int m = hostile::connectto(server.port);
    hostile::sendall(m, "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string metrics = hostile::readall(m, 2);
    close(m);
    EXPECT_EQ(metrics.find("tessary_replay_queue_depth 0\n"), std::string::npos) << metrics;
    auto began = hostile::Clock::now();
    EXPECT_EQ(server.stop(), 0);
    EXPECT_LT(std::chrono::duration<double>(hostile::Clock::now() - began).count(), 1.0) << server.log;
    EXPECT_NE(server.log.find("stopped"), std::string::npos) << server.log;
}

} // namespace

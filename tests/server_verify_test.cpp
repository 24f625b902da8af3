// Replays on the score server: the claim read like an upload, a real game's replay marking its row
// verified (page, JSON, download), and every doubtful replay leaving the row as it was.
#include "server/verify.h"
#include "server_fixture.h"

#include "bench/replaybot.h"
#include "game/replay.h"
#include "net/http.h"
#include "scores/replays.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <functional>
#include <iterator>
#include <thread>

namespace {

const bool noproxy = [] {
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    return true;
}();

// A game recorded by the game itself (also a fuzzing seed), and the result it ended with.
std::string gamereplay()
{
    std::ifstream in(TESSARY_SOURCE_DIR "/fuzz/corpus/game_replay/whole_game", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
HighScoreEntry gameresult(const char *name = "Ada") { return gameentry(name, 136, 80, (float)53.661535008983762, "2026-Dec-13 05:00"); }

std::multimap<std::string, std::string> query(const char *name, const char *score, const char *smash, const char *time,
                                              const char *date)
{
    std::multimap<std::string, std::string> q;
    for (auto [k, v] : {std::pair{"name", name}, {"score", score}, {"smash", smash}, {"time", time}, {"date", date}})
        if (v)
            q.emplace(k, v);
    return q;
}

} // namespace

TEST(ServerVerify, TheClaimIsReadLikeAnUpload)
{
    struct Case {
        std::multimap<std::string, std::string> q;
        bool ok;
    } cases[] = {
        {query("Ada", "136", "80", "53.661537", "2026-Dec-13 05:00"), true},
        {query("", "0", "0", "0.000000", "2026-Jan-01 00:00"), true},
        {query("Ada", "136", "80", "53.661537", nullptr), false},          // a field missing
        {query("Ada", "136", "80", "nan", "2026-Dec-13 05:00"), false},    // not a time
        {query("Ada", "136", "137", "53.661537", "2026-Dec-13 05:00"), false}, // best smash above score
        {query("Ada", "-1", "0", "1.000000", "2026-Dec-13 05:00"), false},
        {query(std::string(60, 'x').c_str(), "1", "0", "1.000000", "2026-Jan-01 00:00"), false},
    };
    auto twice = query("Ada", "1", "0", "1.000000", "2026-Jan-01 00:00");
    twice.emplace("score", "2");
    for (const Case &c : cases) {
        ScoreRecord r;
        EXPECT_EQ(parsereplayquery(c.q, &r).empty(), c.ok) << c.q.size();
    }
    ScoreRecord r;
    EXPECT_FALSE(parsereplayquery(twice, &r).empty());
    ASSERT_EQ(parsereplayquery(query("Z\xe9", "136", "80", "53.661537", "2026-Dec-13 05:00"), &r), "");
    EXPECT_EQ(r.name, "Z\xc3\xa9"); // stored names are UTF-8, as the upload's
}

TEST(ServerVerify, ARealGameIsVerifiedAndDoubtfulReplaysAreNot)
{
    ServerFixture server;
    ASSERT_GT(server.port, 0);
    const std::string address = "http://127.0.0.1:" + std::to_string(server.port) + "/games/tessary/hidden/uploadscore.php";
    const std::string good = gamereplay();
    ASSERT_GT(good.size(), 1000u);

    auto upload = [&](const HighScoreEntry &e) { return bodyof(server.upload(hexupload(uploadplaintext(e)))); };
    auto send = [&](const HighScoreEntry &claim, const std::string &bytes) {
        uint32_t n = 0;
        char *body = httppost(replayurl(claim, replayaddress(address.c_str())).c_str(), bytes.data(), bytes.size(), &n);
        std::string answer = body ? body : "(refused)";
        std::free(body);
        return answer;
    };
    auto verified = [&](const char *name) {
        serveridle(server.server);
        for (const StoredScore &r : server.store->find(name, 10))
            if (r.record.name == name)
                return r.verified;
        return false;
    };

    // Doubtful replays, each for a row of its own name.
    // One turn of a piece not made, at the first turn from the middle of the game on that changes
    // how the game goes.
    Replay original, changed;
    ASSERT_TRUE(decodereplay(good.data(), good.size(), &original));
    ReplayOutcome was = replaygame(original);
    for (size_t i = original.keys.size() / 2; i < original.keys.size(); i++) {
        if (!(original.keys[i] & stepup))
            continue;
        changed = original;
        changed.keys[i] &= (uint8_t)~stepup;
        ReplayOutcome now = replaygame(changed);
        if (now.score != was.score || now.bestsmash != was.bestsmash || now.time != was.time)
            break;
    }
    ASSERT_FALSE(changed.keys.empty());
    std::string bomb = good.substr(0, 48);
    {
        std::string zeros(8u << 20, '\0');
        uLongf size = compressBound(zeros.size());
        std::string packed(size, '\0');
        compress2((Bytef *)packed.data(), &size, (const Bytef *)zeros.data(), zeros.size(), 1);
        packed.resize(size);
        uint32_t n = (uint32_t)packed.size();
        for (int i = 0; i < 4; i++)
            bomb[44 + i] = (char)(n >> (8 * i));
        bomb += packed;
    }
    struct Case {
        const char *name;
        std::function<void(const HighScoreEntry &)> act;
    } cases[] = {
        {"NoReplay", [&](const HighScoreEntry &) {}},
        {"OneKeyChanged", [&](const HighScoreEntry &e) { send(e, encodereplay(changed)); }},
        {"Truncated", [&](const HighScoreEntry &e) { send(e, good.substr(0, good.size() / 2)); }},
        {"Bomb", [&](const HighScoreEntry &e) { send(e, bomb); }},
        {"Garbage", [&](const HighScoreEntry &e) { send(e, std::string(5000, 'x')); }},
        {"ClaimsMoreThanItsUpload", [&](const HighScoreEntry &e) {
             HighScoreEntry more = e;
             more.score = 136; // what the replay gives, more than was uploaded
             send(more, good);
         }},
        {"ClaimsLessThanItsReplay", [&](const HighScoreEntry &e) { send(e, good); }},
    };
    for (const Case &c : cases) {
        HighScoreEntry e = gameresult(c.name);
        if (std::string(c.name).find("Claims") == 0)
            e.score = 100;
        ASSERT_EQ(upload(e), "Upload successful.") << c.name;
        c.act(e);
        EXPECT_FALSE(verified(c.name)) << c.name;
    }
    EXPECT_EQ(statusof(get(server.port, "/healthz")), 200);

    // The real game: its row is verified, on the page and in the JSON, and its replay comes back.
    HighScoreEntry real = gameresult("Ada");
    ASSERT_EQ(upload(real), "Upload successful.");
    EXPECT_EQ(send(real, good), "Replay queued.\n");
    EXPECT_TRUE(verified("Ada"));
    // Only once: the same replay again finds no unverified row.
    send(real, good);
    serveridle(server.server);
    // A copy of the verified row under another name and date, sent with the replay downloaded from the
    // page, stays unverified; so does one with the replay written out again with another tile seed
    // (other bytes, the same game).
    Replay rewritten = original;
    rewritten.tileseed ^= 0x5a5a5a5a;
    const std::pair<const char *, std::string> copies[] = {{"Eve", good}, {"Mallory", encodereplay(rewritten)}};
    for (const auto &[name, bytes] : copies) {
        HighScoreEntry copy = gameentry(name, 136, 80, (float)53.661535008983762, "2026-Dec-14 09:00");
        ASSERT_EQ(upload(copy), "Upload successful.");
        send(copy, bytes);
        EXPECT_FALSE(verified(name)) << name;
    }

    std::string json = bodyof(get(server.port, "/api/scores"));
    EXPECT_NE(json.find("\"name\":\"Ada\",\"score\":136"), std::string::npos) << json;
    size_t ada = json.find("\"name\":\"Ada\"");
    ASSERT_NE(ada, std::string::npos);
    EXPECT_EQ(json.substr(json.find("\"verified\":", ada), 15), "\"verified\":true");
    EXPECT_NE(json.find("\"verified\":false"), std::string::npos);
    std::string only = bodyof(get(server.port, "/api/scores?verified=1"));
    EXPECT_NE(only.find("\"Ada\""), std::string::npos);
    EXPECT_EQ(only.find("NoReplay"), std::string::npos) << only;

    int64_t id = 0;
    for (const StoredScore &r : server.store->find("Ada", 10))
        id = r.record.name == "Ada" ? r.id : id;
    std::string page = bodyof(get(server.port, "/"));
    EXPECT_NE(page.find("href=\"/api/replays/" + std::to_string(id) + "\""), std::string::npos);
    std::string download = get(server.port, "/api/replays/" + std::to_string(id));
    EXPECT_EQ(statusof(download), 200);
    EXPECT_EQ(bodyof(download), good);
    EXPECT_EQ(statusof(get(server.port, "/api/replays/" + std::to_string(id + 1000))), 404);
    for (const StoredScore &r : server.store->find("NoReplay", 10))
        EXPECT_EQ(statusof(get(server.port, "/api/replays/" + std::to_string(r.id))), 404);
}

TEST(ServerVerify, OversizedOrMalformedRequestsAreRefusedAtOnce)
{
    ServerFixture server;
    ASSERT_GT(server.port, 0);
    auto post = [&](const std::string &target, const std::string &body) {
        return statusof(rawrequest(server.port, "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                                                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body));
    };
    const std::string claim = "/api/replays?name=Ada&score=1&smash=0&time=1.000000&date=2026-Jan-01%2000:00";
    EXPECT_EQ(post(claim, std::string(replaymaxbody + 1, 'x')), 413);
    EXPECT_EQ(post(claim, ""), 413);
    EXPECT_EQ(post("/api/replays?name=Ada", "x"), 400);
    EXPECT_EQ(post(claim, "x"), 202); // taken, then refused by the worker
    EXPECT_EQ(statusof(get(server.port, "/healthz")), 200);
}

namespace {

// A store that notes the names whose results a verifier marks, in order; its queue of replays is a
// real store's.
class NotingStore : public ScoreStore {
public:
    NotingStore()
    {
        std::string error;
        queue = opensqlitestore(dir.path + "/queue.sqlite", &error);
        EXPECT_TRUE(queue) << error;
    }
    bool store(const std::vector<const ScoreRecord *> &, int64_t, std::string *) override { return true; }
    std::vector<StoredScore> top(int64_t, int) override { return {}; }
    std::vector<StoredScore> find(const std::string &, int) override { return {}; }
    bool remove(int64_t) override { return false; }
    bool addjob(const VerifyJob &job, std::string *error) override { return queue->addjob(job, error); }
    bool claimjob(int64_t now, int lease, VerifyJob *job) override
    {
        bool claimed = queue->claimjob(now, lease, job);
        claims += claimed ? 1 : 0;
        return claimed;
    }
    int64_t pendingjobs(uint64_t sender) override { return queue->pendingjobs(sender); }
    VerifyResult finishjob(const VerifyJob &job, const std::vector<std::string> *claims, int64_t since) override
    {
        finishedafterstop += stopping ? 1 : 0;
        queue->finishjob(job, nullptr, since);
        if (!claims)
            return VerifyResult::nomatch;
        std::lock_guard<std::mutex> lock(mutex);
        names.push_back(job.claimed.name);
        return VerifyResult::verified;
    }
    TempDir dir;
    std::unique_ptr<ScoreStore> queue;
    std::mutex mutex;
    std::vector<std::string> names;
    // Jobs handed to a worker; set by a test as it stops the verifier; checks finished after that.
    std::atomic<int> claims{0};
    std::atomic<bool> stopping{false};
    std::atomic<int> finishedafterstop{0};
};

ScoreRecord claimof(const HighScoreEntry &e)
{
    ScoreRecord r;
    char time[64];
    std::snprintf(time, sizeof time, "%f", (double)e.time);
    EXPECT_EQ(parsereplayquery(query(e.name, std::to_string(e.score).c_str(), std::to_string(e.smash).c_str(), time,
                                     e.date),
                               &r),
              "");
    return r;
}

} // namespace

TEST(ServerVerify, ReplaysThatCannotBeRealGamesAreNeverPlayed)
{
    const std::string good = gamereplay();
    Replay real;
    ASSERT_TRUE(decodereplay(good.data(), good.size(), &real));
    const ScoreRecord claim = claimof(gameresult());
    EXPECT_EQ(plausiblereplay(real, claim), "");
    EXPECT_EQ(checkreplay(good, claim).kind, "");

    auto still = [&](size_t steps, double frame) {
        Replay r = real;
        r.frames.assign(steps, frame);
        r.keys.assign(steps, 0);
        return r;
    };
    ScoreRecord zero = claim;
    zero.score = zero.smash = 0;
    zero.time = 0;
    ScoreRecord hour = claim;
    hour.time = 3600;
    struct Case {
        const char *what;
        Replay replay;
        ScoreRecord claimed;
    } cases[] = {
        {"a million steps of no time", still(replaymaxsteps, 0.0), zero},
        {"steps faster than any display", still(100000, 1.0 / 5000), ScoreRecord{"", 0, 0, 20.0, ""}},
        {"steps of next to no time among real ones",
         [&] {
             Replay r = still(20000, 1.0 / 60);
             for (size_t i = 0; i < r.frames.size(); i += 20)
                 r.frames[i] = 0.00001;
             return r;
         }(),
         ScoreRecord{"", 0, 0, 19000 / 60.0 + 1000 * 0.00001, ""}},
        {"a claimed hour in a game of a minute", real, hour},
    };
    for (const Case &c : cases) {
        EXPECT_NE(plausiblereplay(c.replay, c.claimed), "") << c.what;
        // Refused before the re-play: even a budget of no CPU at all is not reached.
        EXPECT_EQ(checkreplay(encodereplay(c.replay), c.claimed, 1e-9).kind, "implausible") << c.what;
    }

    // A real game is played only within its CPU budget, and only while the server is not stopping.
    EXPECT_EQ(checkreplay(good, claim, 1e-9).kind, "cpu");
    std::atomic<bool> stop{true};
    EXPECT_EQ(checkreplay(good, claim, 0, &stop).kind, "abandoned");
}

TEST(ServerVerify, OneAddressCannotStarveAnother)
{
    const std::string good = gamereplay();
    NotingStore store;
    VerifyLimits limits;
    limits.cpuperminute = 0;
    {
        // One worker, so that the order the replays are marked in is the order they were taken in.
        Verifier verifier(&store, 1, limits);
        ScoreRecord flood = claimof(gameresult("Flood")), player = claimof(gameresult("Player"));
        int queued = 0, refused = 0;
        for (int k = 0; k < 80; k++)
            (verifier.submit(flood, good, 0, "203.0.113.1") == Verifier::queued ? queued : refused)++;
        // Eight wait, besides those the worker took meanwhile.
        EXPECT_LE(queued, int(limits.peraddress) + store.claims);
        EXPECT_EQ(queued + refused, 80);
        size_t markedbefore;
        {
            std::lock_guard<std::mutex> lock(store.mutex);
            markedbefore = store.names.size();
        }
        EXPECT_EQ(verifier.submit(player, good, 0, "198.51.100.7"), Verifier::queued);
        verifier.idle();
        std::lock_guard<std::mutex> lock(store.mutex);
        auto at = std::find(store.names.begin() + std::ptrdiff_t(markedbefore), store.names.end(), "Player");
        ASSERT_NE(at, store.names.end());
        // Behind at most the flood's replay being played and the one whose turn came first.
        EXPECT_LE(at - store.names.begin() - std::ptrdiff_t(markedbefore), 2) << testing::PrintToString(store.names);
    }

    // Each address has CPU seconds a minute: once spent, its replays are refused until they come back.
    limits.cpuperminute = 1e-6;
    NotingStore other;
    Verifier verifier(&other, 1, limits);
    ScoreRecord claim = claimof(gameresult());
    EXPECT_EQ(verifier.submit(claim, good, 0, "203.0.113.1"), Verifier::queued);
    verifier.idle();
    EXPECT_EQ(verifier.submit(claim, good, 0, "203.0.113.1"), Verifier::overbudget);
    EXPECT_EQ(verifier.submit(claim, good, 0, "198.51.100.7"), Verifier::queued);
    verifier.idle();
}

TEST(ServerVerify, StoppingAbandonsTheRunningCheck)
{
    // A long game: the verifier is stopped once its worker has started playing it. The check is
    // dropped, not finished, and the job stays queued for the next worker. (A machine busy enough to
    // hold this thread back for the whole check lets it finish first; that is stored as usual.)
    GameState end;
    Replay longgame = replaybot::recordbot(11, 36000, &end);
    char time[64];
    std::snprintf(time, sizeof time, "%f", (double)(float)end.time);
    ScoreRecord claim{"bot", end.score, end.bestsmash, std::strtod(time, nullptr), "2026-Jan-01 00:00"};
    freegame(end);
    NotingStore store;
    auto verifier = std::make_unique<Verifier>(&store, 1);
    ASSERT_EQ(verifier->submit(claim, encodereplay(longgame), 0, "203.0.113.1"), Verifier::queued);
    auto waited = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (store.claims == 0 && std::chrono::steady_clock::now() < waited)
        std::this_thread::yield();
    ASSERT_EQ(store.claims, 1);
    store.stopping = true;
    verifier.reset();
    EXPECT_EQ(store.finishedafterstop, 0);
    std::lock_guard<std::mutex> lock(store.mutex);
    if (store.names.empty())
        EXPECT_EQ(store.pendingjobs(0), 1);
}

TEST(ServerVerify, ReplaysOfEarlierBuildsAndOfScreenChangesVerify)
{
    auto readfixture = [](const std::string &name) {
        std::ifstream in(TESSARY_SOURCE_DIR "/tests/replays/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    auto claimof = [](const ReplayOutcome &o) {
        ScoreRecord claim;
        claim.score = o.score;
        claim.smash = o.bestsmash;
        char text[64];
        std::snprintf(text, sizeof text, "%f", (double)(float)o.time);
        claim.time = std::strtod(text, nullptr);
        return claim;
    };
    struct Case {
        const char *name;
        uint32_t score, smash;
    } cases[] = {{"scripted.replay", 233, 60}, {"tenminutes.replay", 756, 172}, {"realgame.replay", 44, 44}};
    int changedvalid = 0;
    for (const Case &c : cases) {
        std::string bytes = readfixture(c.name);
        Replay r;
        ASSERT_TRUE(decodereplay(bytes.data(), bytes.size(), &r)) << c.name;
        ReplayOutcome o = replaygame(r);
        ASSERT_EQ(o.score, c.score) << c.name;
        ASSERT_EQ(o.bestsmash, c.smash) << c.name;
        EXPECT_EQ(checkreplay(bytes, claimof(o)).why, "") << c.name;
        ScoreRecord more = claimof(o);
        more.score++;
        EXPECT_EQ(checkreplay(bytes, more).kind, "result") << c.name;

        // The same game with the screen changed twice in it: its own result verifies.
        r.cells = {{(uint32_t)r.frames.size() / 3, 9}, {(uint32_t)r.frames.size() / 2, r.cell}};
        std::string changed = encodereplay(r);
        ReplayOutcome co = replaygame(r);
        // (A game that now ends before its last step is refused, as any such replay is.)
        changedvalid += co.valid;
        EXPECT_EQ(checkreplay(changed, claimof(co)).why.empty(), co.valid) << c.name;
    }
    EXPECT_GT(changedvalid, 0);
}

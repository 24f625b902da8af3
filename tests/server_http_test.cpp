// The server over HTTP: uploads from the game's own code, refusals that leave the database alone, the
// page and the JSON, the absolute request line, the per-address limit and the request-head guard.
#include "server/headguard.h"
#include "server/page.h"
#include "server/ratelimit.h"

#include "net/http.h"
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

const char *const uploadpath = "/games/tessary/hidden/uploadscore.php";

std::string field(const char *label, const std::string &value)
{
    return std::string(label) + '\0' + value + '\0';
}

std::string plaintext(const std::string &name, const std::string &score = "1200", const std::string &smash = "0",
                      const std::string &time = "83.250000")
{
    return field("Name", name) + field("Score", score) + field("Smash", smash) + field("Time", time) +
           field("Date", "2026-Dec-13 04:27");
}

TEST(ServerHttp, TheGamesUploadIsStored)
{
    ServerFixture f;
    ASSERT_GT(f.port, 0);
    unsetenv("TESSARY_UPLOAD_KEY");
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    std::string address = "http://127.0.0.1:" + std::to_string(f.port) + uploadpath;
    HighScoreEntry entry = gameentry("Ada", 41230, 1840, 272.75f, "2026-Dec-13 04:27");
    uploadscore(entry, address.c_str());
    EXPECT_EQ(uploadstatus.load(), 2); // "Upload successful." exactly
    auto rows = f.store->find("", 10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].record.name, "Ada");
    EXPECT_EQ(rows[0].record.score, 41230u);
    EXPECT_EQ(rows[0].record.smash, 1840u);
    EXPECT_EQ(rows[0].record.time, 272.75);
    EXPECT_EQ(rows[0].record.date, "2026-Dec-13 04:27");
    // The same upload again (a resend) is acknowledged and counts once.
    uploadscore(entry, address.c_str());
    EXPECT_EQ(uploadstatus.load(), 2);
    EXPECT_EQ(f.rows(), 1u);
}

TEST(ServerHttp, BadUploadsAreRefusedAndStoreNothing)
{
    ServerFixture f;
    std::string good = hexupload(plaintext("Ada"));
    struct Case {
        const char *what;
        std::string query;
    } cases[] = {
        {"no query", ""},
        {"odd length", good.substr(1)},
        {"not hex", "zz" + good.substr(2)},
        {"truncated", good.substr(0, good.size() - 2)},
        {"wrong key", hexupload(plaintext("Ada"), "Crimson otters juggle wet pebbles at 11")},
        {"missing field", hexupload(field("Name", "Ada") + field("Score", "1") + field("Smash", "0") +
                                    field("Time", "1.000000"))},
        {"reordered", hexupload(field("Score", "1") + field("Name", "Ada") + field("Smash", "0") +
                                field("Time", "1.000000") + field("Date", "2026-Dec-13 04:27"))},
        {"50-byte name", hexupload(plaintext(std::string(50, 'x')))},
        {"control character", hexupload(plaintext("Ada\x1b[2J"))},
        {"negative score", hexupload(plaintext("Ada", "-1", "0"))},
        {"huge score", hexupload(plaintext("Ada", "4294967296", "0"))},
        {"smash above score", hexupload(plaintext("Ada", "10", "11"))},
        {"NaN time", hexupload(plaintext("Ada", "10", "1", "nan"))},
        {"negative time", hexupload(plaintext("Ada", "10", "1", "-0.500000"))},
        {"100 kB query", std::string(100000, 'a')},
    };
    for (const Case &c : cases) {
        std::string response = f.upload(c.query);
        int status = statusof(response);
        EXPECT_GE(status, 400) << c.what;
        EXPECT_LT(status, 500) << c.what;
        if (status == 400) {
            EXPECT_EQ(bodyof(response), "Upload refused.") << c.what;
        }
    }
    EXPECT_EQ(f.rows(), 0u);
    EXPECT_EQ(bodyof(f.upload(good)), "Upload successful.");
    EXPECT_EQ(f.rows(), 1u);
}

TEST(ServerHttp, OddNamesAreStoredAsTextAndShownEscaped)
{
    ServerFixture f;
    const std::string names[] = {"<script>alert(1)</script>", "Robert'); DROP TABLE results;--", "Zo\xeb \xc6sir", ""};
    for (size_t k = 0; k < std::size(names); k++)
        EXPECT_EQ(bodyof(f.upload(hexupload(plaintext(names[k], std::to_string(100 + k))))), "Upload successful.")
            << names[k];
    EXPECT_EQ(f.rows(), 4u);
    std::string page = bodyof(get(f.port, "/"));
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("Robert&#39;); DROP TABLE results;--"), std::string::npos);
    EXPECT_NE(page.find("Zo\u00eb \u00c6sir"), std::string::npos); // Latin-1 shown as UTF-8
    EXPECT_NE(page.find(">anonymous<"), std::string::npos);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);

    std::string json = bodyof(get(f.port, "/api/scores?period=day&limit=2"));
    EXPECT_EQ(json.rfind("{\"period\":\"day\",", 0), 0u) << json;
    EXPECT_NE(json.find("\"rank\":1,"), std::string::npos);
    EXPECT_NE(json.find("\"name\":\"\",\"score\":103"), std::string::npos) << json; // the empty name ranks first
    EXPECT_NE(json.find("\"name\":\"Zo\u00eb \u00c6sir\""), std::string::npos) << json;
    EXPECT_EQ(json.find("\"rank\":3"), std::string::npos) << json;
    EXPECT_NE(bodyof(get(f.port, "/api/scores")).find("\\u003cscript\\u003e"), std::string::npos);
}

TEST(ServerHttp, RoutesAndTheirAnswers)
{
    ServerFixture f;
    std::string host = "http://127.0.0.1:" + std::to_string(f.port);
    std::string good = hexupload(plaintext("Ada"));
    struct Case {
        std::string target;
        int status;
        const char *body; // the start of the body
    } cases[] = {
        {host + uploadpath + "?" + good, 200, "Upload successful."}, // the game's absolute request line
        {host + "/", 200, "<!DOCTYPE html>"},
        {"/?period=week", 200, "<!DOCTYPE html>"},
        {"/?period=year", 400, "period must be"},
        {"/api/scores?period=all&limit=1", 200, "{\"period\":\"all\""},
        {"/api/scores?limit=-1", 400, "limit must be"},
        {"/api/scores?limit=99999999999", 400, "limit must be"},
        {"/healthz", 200, "ok"},
        {host + "/healthz", 200, "ok"},
        {"/games/tessary/hidden/other.php", 404, "404"},
        {"/nothing", 404, "404"},
    };
    for (const Case &c : cases) {
        std::string response = get(f.port, c.target);
        EXPECT_EQ(statusof(response), c.status) << c.target;
        EXPECT_EQ(bodyof(response).rfind(c.body, 0), 0u) << c.target << ": " << bodyof(response).substr(0, 80);
    }
    // A POST of an upload is not an upload.
    std::string post = rawrequest(f.port, std::string("POST ") + uploadpath + "?" + good +
                                              " HTTP/1.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_GE(statusof(post), 400);
    EXPECT_EQ(f.rows(), 1u);
}

TEST(ServerHttp, UploadsPerAddressAreLimited)
{
    ServerFixture f(3);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(statusof(f.upload(hexupload(plaintext("Ada", std::to_string(k))))), 200) << k;
    std::string response = f.upload(hexupload(plaintext("Ada", "99")));
    EXPECT_EQ(statusof(response), 429);
    EXPECT_EQ(bodyof(response), "Upload refused.");
    EXPECT_EQ(statusof(get(f.port, "/")), 200); // the page is not limited
    EXPECT_EQ(f.rows(), 3u);

    RateLimit limit(60); // one a second, bursts of 60
    auto t = std::chrono::steady_clock::now();
    for (int k = 0; k < 60; k++)
        ASSERT_TRUE(limit.allow("a", t));
    EXPECT_FALSE(limit.allow("a", t));
    EXPECT_TRUE(limit.allow("b", t));
    EXPECT_TRUE(limit.allow("a", t + std::chrono::milliseconds(1100)));
    EXPECT_FALSE(limit.allow("a", t + std::chrono::milliseconds(1100)));
}

TEST(ServerHttp, RequestHeadsAreCapped)
{
    ServerFixture f;
    std::string manyheaders = "GET /healthz HTTP/1.1\r\n";
    while (manyheaders.size() < 2 * headmaxbytes)
        manyheaders += "X-Filler: abcdefghijklmnopqrstuvwxyz\r\n";
    EXPECT_EQ(statusof(rawrequest(f.port, manyheaders + "\r\n")), 431);
    EXPECT_EQ(statusof(rawrequest(f.port, "GET /" + std::string(1 << 20, 'a') + " HTTP/1.1\r\n\r\n")), 431);

    // A head that stops arriving is answered once its time is up.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    send(pair[1], "GET / HTTP/1.1\r\nHost: x\r\n", 25, 0);
    EXPECT_FALSE(guardhead(pair[0], 100));
    char answer[64] = {};
    recv(pair[1], answer, sizeof answer - 1, 0);
    EXPECT_EQ(std::string(answer).rfind("HTTP/1.1 408", 0), 0u) << answer;
    close(pair[0]);
    close(pair[1]);
}

TEST(ServerPage, PeriodsTimesAndEscapes)
{
    // 2026-12-13 was a Sunday; its week began on Monday 2026-12-07.
    const std::time_t sunday = 1797136000; // 2026-12-13 04:26:40 UTC
    EXPECT_EQ(periodstart(Period::day, sunday), 1797120000);
    EXPECT_EQ(periodstart(Period::week, sunday), 1796601600);
    EXPECT_EQ(periodstart(Period::week, 1796601600), 1796601600); // Monday midnight itself
    EXPECT_EQ(periodstart(Period::week, 1796601599), 1796601600 - 7 * 86400);
    EXPECT_EQ(periodstart(Period::week, 0), -3 * 86400);          // 1970-01-01 was a Thursday
    EXPECT_EQ(periodstart(Period::all, sunday), 0);

    const std::pair<double, const char *> times[] = {
        {0, "0:00"}, {59.999, "0:59"}, {60, "1:00"}, {272.75, "4:32"}, {3600, "60:00"}, {-1, "0:00"}};
    for (const auto &[seconds, text] : times)
        EXPECT_EQ(minutesseconds(seconds), text) << seconds;
    EXPECT_EQ(htmlescape("a<b>&\"'"), "a&lt;b&gt;&amp;&quot;&#39;");
    EXPECT_EQ(jsonstring("a\"\\</"), "\"a\\\"\\\\\\u003c/\"");
}

} // namespace

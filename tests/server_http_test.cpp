// The server over HTTP: uploads from the game's own code, refusals that leave the database alone, the
// page and the JSON, the absolute request line, the per-address limit and its table, the client
// address behind a proxy, the headers every answer carries, /metrics, and a database deleted under
// the running server.
#include "server/page.h"
#include "server/ratelimit.h"

#include "net/http.h"
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The route the game uploads to; the server stores only GET requests to this path.
const char *const uploadpath = "/games/tessary/hidden/uploadscore.php";

// The same label, zero, value, zero layout that uploadplaintext produces, so a test can build
// uploads that bend one field at a time.
std::string field(const char *label, const std::string &value)
{
    return std::string(label) + '\0' + value + '\0';
}

// The defaults make a valid upload; only the fields a case changes need to be given.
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
    // The game's own client should neither take a key from the environment nor go through a proxy;
    // the fixture's server expects defaultuploadkey.
    unsetenv("TESSARY_UPLOAD_KEY");
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    std::string address = "http://127.0.0.1:" + std::to_string(f.port) + uploadpath;
    HighScoreEntry entry = gameentry("Ada", 41230, 1840, 272.75f, "2026-Dec-13 04:27");
    // uploadscore blocks until the answer is read, so the store can be checked straight after.
    uploadscore(entry, address.c_str());
    EXPECT_EQ(uploadstatus.load(), 2); // "Upload successful." exactly
    auto rows = f.store->find("", 10);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].record.name, "Ada");
    EXPECT_EQ(rows[0].record.score, 41230u);
    EXPECT_EQ(rows[0].record.smash, 1840u);
    // 272.75 is exact in both float and double, so comparing for equality holds after the float
    // goes through the text and the database.
    EXPECT_EQ(rows[0].record.time, 272.75);
    EXPECT_EQ(rows[0].record.date, "2026-Dec-13 04:27");
    // The same upload again (a resend) is acknowledged and counts once.
    uploadscore(entry, address.c_str());
    // Status 2 again, yet still one row: the identical record is not stored twice.
    EXPECT_EQ(uploadstatus.load(), 2);
    EXPECT_EQ(f.rows(), 1u);
}

TEST(ServerHttp, BadUploadsAreRefusedAndStoreNothing)
{
    ServerFixture f;
    std::string good = hexupload(plaintext("Ada"));
    // Each case breaks one thing: the hex itself (missing, odd length, a non-hex pair, the last
    // byte dropped, a different key), the field layout (Date missing, Name and Score swapped) or a
    // value (too long a name, an escape sequence, scores below 0 or above 4294967295, smash above
    // score, NaN or negative time), or the request size.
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
        // Any 4xx will do, since a 100 kB query may be refused for its size before it is read as
        // an upload; the body is checked only for 400.
        EXPECT_GE(status, 400) << c.what;
        EXPECT_LT(status, 500) << c.what;
        if (status == 400) {
            EXPECT_EQ(bodyof(response), "Upload refused.") << c.what;
        }
    }
    // None of the fifteen stored anything, and the good upload after them still succeeds, so the
    // refusals left the server working.
    EXPECT_EQ(f.rows(), 0u);
    EXPECT_EQ(bodyof(f.upload(good)), "Upload successful.");
    EXPECT_EQ(f.rows(), 1u);
}

TEST(ServerHttp, OddNamesAreStoredAsTextAndShownEscaped)
{
    ServerFixture f;
    // These hold HTML, a quote, Latin-1 bytes 0xeb and 0xc6 that are not UTF-8, and an empty name;
    // scores 100 to 103 keep the four records distinct, and the empty name gets the highest.
    const std::string names[] = {"<script>alert(1)</script>", "Robert'); DROP TABLE results;--", "Zo\xeb \xc6sir", ""};
    for (size_t k = 0; k < std::size(names); k++)
        EXPECT_EQ(bodyof(f.upload(hexupload(plaintext(names[k], std::to_string(100 + k))))), "Upload successful.")
            << names[k];
    EXPECT_EQ(f.rows(), 4u);
    // The page must escape <, > and the quote, re-encode the Latin-1 bytes as UTF-8 and show the
    // empty name as anonymous.
    std::string page = bodyof(get(f.port, "/"));
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("Robert&#39;); DROP TABLE results;--"), std::string::npos);
    EXPECT_NE(page.find("Zo\u00eb \u00c6sir"), std::string::npos); // Latin-1 shown as UTF-8
    EXPECT_NE(page.find(">anonymous<"), std::string::npos);
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);

    // limit=2 leaves ranks 1 and 2 only, the empty name at 103 and the Latin-1 name at 102; a
    // third rank would mean the limit was ignored.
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
    // Each case gives a target, either a path or an absolute URL as the game writes its request
    // line, the expected status and the start of the body.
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
    // The fixture's argument is uploads per minute for each address: three uploads with different
    // scores pass and the fourth gets 429, while the page stays reachable.
    ServerFixture f(3);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(statusof(f.upload(hexupload(plaintext("Ada", std::to_string(k))))), 200) << k;
    std::string response = f.upload(hexupload(plaintext("Ada", "99")));
    EXPECT_EQ(statusof(response), 429);
    EXPECT_EQ(bodyof(response), "Upload refused.");
    EXPECT_EQ(statusof(get(f.port, "/")), 200); // the page is not limited
    EXPECT_EQ(f.rows(), 3u);

    // After 60 requests in one instant the bucket is empty; 1100 ms later it has refilled by 1.1
    // requests, enough for one more but not a second, while "b" has a bucket of its own.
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
    // Each filler line adds 38 bytes to the 23-byte request line, so the head passes 6000 bytes
    // and is still served, then passes 20000 bytes and is refused with 431; the cap lies between
    // the two.
    std::string head = "GET /healthz HTTP/1.1\r\n";
    while (head.size() < 6000)
        head += "X-Filler: abcdefghijklmnopqrstuvwxyz\r\n";
    EXPECT_EQ(statusof(rawrequest(f.port, head + "\r\n")), 200); // a large head within the cap
    while (head.size() < 20000)
        head += "X-Filler: abcdefghijklmnopqrstuvwxyz\r\n";
    EXPECT_EQ(statusof(rawrequest(f.port, head + "\r\n")), 431);
    // A 1 MiB target may be refused as too long a URI or as too large a head, depending on which
    // check meets it first.
    int status = statusof(rawrequest(f.port, "GET /" + std::string(1 << 20, 'a') + " HTTP/1.1\r\n\r\n"));
    EXPECT_TRUE(status == 414 || status == 431) << status;
}

TEST(ServerHttp, RateLimitTableCannotBeFlushed)
{
    using namespace std::chrono;
    auto t = steady_clock::now();
    // Two requests per minute in a burst of 2, with the second argument bounding tracked();
    // mallory's bucket is empty after three requests.
    RateLimit limit(2, 1000);
    EXPECT_TRUE(limit.allow("mallory", t));
    EXPECT_TRUE(limit.allow("mallory", t));
    EXPECT_FALSE(limit.allow("mallory", t));
    // 100,000 other addresses, one request each, a microsecond apart: the table stays bounded, and
    // the address being held back is never the one forgotten.
    for (int k = 0; k < 100000; k++)
        ASSERT_TRUE(limit.allow("10." + std::to_string(k), t + microseconds(k))) << k;
    EXPECT_LE(limit.tracked(), 1000u);
    EXPECT_FALSE(limit.allow("mallory", t + microseconds(100000)));
    EXPECT_TRUE(limit.allow("mallory", t + seconds(60))); // its bucket refilled with time, as ever

    // A table full of addresses held back takes no one new, rather than forget one of them.
    RateLimit full(1, 10);
    for (int k = 0; k < 10; k++)
        ASSERT_TRUE(full.allow("a" + std::to_string(k), t));
    EXPECT_FALSE(full.allow("newcomer", t));
    EXPECT_FALSE(full.allow("a3", t));

    // IPv4 is kept as it is, an IPv4-mapped IPv6 address reduces to its IPv4 form, and other IPv6
    // addresses are grouped by their /64, so two hosts in one /64 share a bucket; anything else,
    // including an address with a port, yields an empty key.
    struct Case {
        const char *address, *key;
    } keys[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"::ffff:203.0.113.7", "203.0.113.7"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"not an address", ""},
        {"203.0.113.7:80", ""},
    };
    for (const Case &c : keys)
        EXPECT_EQ(clientkey(std::string(c.address)), c.key) << c.address;
}

TEST(ServerHttp, ClientAddressBehindTheTrustedProxyOnly)
{
    // Sends an upload carrying the given X-Forwarded-For header; the score argument keeps each
    // upload a distinct record.
    auto uploadfrom = [](int port, const char *forwarded, int score) {
        return statusof(rawrequest(port, std::string("GET ") + uploadpath + "?" +
                                             hexupload(plaintext("Ada", std::to_string(score))) +
                                             " HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: " + forwarded +
                                             "\r\nConnection: close\r\n\r\n"));
    };
    ServerSettings proxied;
    proxied.trustproxy = "127.0.0.1";
    ServerFixture behind(1, proxied);
    EXPECT_EQ(uploadfrom(behind.port, "198.51.100.1", 1), 200);
    EXPECT_EQ(uploadfrom(behind.port, "198.51.100.1", 2), 429);
    EXPECT_EQ(uploadfrom(behind.port, "198.51.100.9, 198.51.100.2", 3), 200); // the proxy's own entry counts
    EXPECT_EQ(uploadfrom(behind.port, "garbage", 4), 200);                     // counts as the proxy
    EXPECT_EQ(uploadfrom(behind.port, "garbage", 5), 429);

    ServerFixture direct(1); // no proxy trusted: the header is anybody's to write
    EXPECT_EQ(uploadfrom(direct.port, "198.51.100.1", 1), 200);
    EXPECT_EQ(uploadfrom(direct.port, "198.51.100.2", 2), 429);
}

TEST(ServerHttp, AnswersCarrySecurityHeadersAndNoRanges)
{
    ServerFixture f;
    // Successful, JSON, plain and not-found answers must all carry the same headers.
    for (const char *target : {"/", "/api/scores", "/healthz", "/nothing"}) {
        std::string response = get(f.port, target);
        std::string head = response.substr(0, response.find("\r\n\r\n"));
        EXPECT_NE(head.find("Content-Security-Policy: default-src 'none';"), std::string::npos) << target;
        EXPECT_NE(head.find("frame-ancestors 'none'"), std::string::npos) << target;
        EXPECT_NE(head.find("X-Content-Type-Options: nosniff"), std::string::npos) << target;
        EXPECT_NE(head.find("Referrer-Policy: no-referrer"), std::string::npos) << target;
    }
    // Three overlapping ranges are ignored: the answer is a plain 200 with the same body as an
    // unranged GET.
    std::string ranged = rawrequest(f.port, "GET / HTTP/1.1\r\nHost: x\r\nRange: bytes=0-,0-,0-\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusof(ranged), 200);
    EXPECT_EQ(bodyof(ranged), bodyof(get(f.port, "/")));
}

TEST(ServerHttp, MetricsParseAsPrometheusText)
{
    ServerFixture f;
    // One acknowledged upload, one refused ("zz" is a single byte, not a valid upload) and one
    // page view, so the counters below must read exactly 1.
    EXPECT_EQ(statusof(f.upload(hexupload(plaintext("Ada")))), 200);
    EXPECT_EQ(statusof(f.upload("zz")), 400);
    get(f.port, "/");
    std::string response = get(f.port, "/metrics");
    ASSERT_EQ(statusof(response), 200);
    std::string body = bodyof(response);
    EXPECT_NE(body.find("tessary_uploads_total{outcome=\"acknowledged\"} 1\n"), std::string::npos) << body;
    EXPECT_NE(body.find("tessary_http_requests_total{route=\"page\",status=\"200\"} 1\n"), std::string::npos);
    // The file is written in the fixture's temporary folder, which is removed with it.
    std::string file = f.dir.path + "/metrics.txt";
    FILE *out = std::fopen(file.c_str(), "w");
    ASSERT_TRUE(out);
    std::fwrite(body.data(), 1, body.size(), out);
    std::fclose(out);
    // Debian's Prometheus client reads it as the Prometheus server would.
    std::string command = "/usr/bin/python3 -c 'import sys\nfrom prometheus_client.parser import text_string_to_metric_families as p\n"
                          "names = [m.name for m in p(open(sys.argv[1]).read())]\nprint(len(names))\n"
                          "assert \"tessary_commit_batch_size\" in names and \"tessary_connections_open\" in names, names' " +
                          file + " 2>&1";
    // The Python script prints the number of metric families and asserts that two named families
    // are present; stderr is merged so a parse error's traceback ends up in said, and pclose
    // returns 0 only if the script exited cleanly.
    FILE *parser = popen(command.c_str(), "r");
    ASSERT_TRUE(parser);
    char line[4096] = {};
    std::string said;
    while (std::fgets(line, sizeof line, parser))
        said += line;
    EXPECT_EQ(pclose(parser), 0) << said;
}

TEST(ServerHttp, ADeletedDatabaseStopsAcknowledging)
{
    // The database file and its -wal and -shm files are removed under the running server; in the
    // "replaced" case a new empty database is then created at the same path by a separate store,
    // closed again when its block ends.
    for (const char *how : {"deleted", "replaced"}) {
        ServerFixture f;
        EXPECT_EQ(bodyof(f.upload(hexupload(plaintext("Ada", "1")))), "Upload successful.") << how;
        std::string path = f.dir.path + "/scores.sqlite";
        std::filesystem::remove(path);
        std::filesystem::remove(path + "-wal");
        std::filesystem::remove(path + "-shm");
        if (std::string(how) == "replaced") {
            std::unique_ptr<ScoreStore> other;
            std::string error;
            other = opensqlitestore(path, &error);
            ASSERT_TRUE(other) << error;
        }
        std::string response = f.upload(hexupload(plaintext("Ada", "2")));
        // Uploads and /healthz must both answer 503, and a later upload keeps failing rather than
        // succeed again.
        EXPECT_EQ(statusof(response), 503) << how;
        EXPECT_EQ(bodyof(response), "Upload refused.") << how;
        EXPECT_EQ(statusof(get(f.port, "/healthz")), 503) << how;
        EXPECT_EQ(statusof(f.upload(hexupload(plaintext("Ada", "3")))), 503) << how;
    }
}

TEST(ServerPage, OneAbsurdRowDoesNotFlattenTheBars)
{
    // Builds a stored row with smash half the score and a time of 100 seconds.
    auto row = [](const char *name, uint32_t score, bool verified) {
        StoredScore r;
        r.record = ScoreRecord{name, score, score / 2, 100.0, "2026-Dec-13 04:27"};
        r.verified = verified;
        return r;
    };
    // The first score bar's width in the page after the row of name.
    auto width = [](const std::string &page, const char *name) {
        // Finds the row by its name after a '>', then the next score bar; the first colon after
        // that point is the one in "width:", and atof reads the number up to the '%'.
        size_t at = page.find(std::string(">") + name);
        at = page.find("class=\"bar score\"><span style=\"width:", at);
        return std::atof(page.c_str() + page.find(':', at) + 1);
    };
    struct Case {
        const char *what;
        std::vector<StoredScore> rows;
        double forged, honest; // widths in percent
    } cases[] = {
        {"scaled to the best verified", {row("Forged", 4294967295u, false), row("Ada", 2000, true), row("Bob", 1000, false)}, 100, 50},
        {"nothing verified", {row("Forged", 4294967295u, false), row("Ada", 2000, false), row("Bob", 1000, false)}, 100, 50},
        {"an ordinary board", {row("Ada", 2000, false), row("Bob", 1000, false), row("Cy", 500, true)}, 100, 50},
        {"a verified result far ahead", {row("Pro", 40000, true), row("Ada", 2000, false), row("Bob", 1000, false)}, 100, 2.5},
    };
    for (const Case &c : cases) {
        // A fixed time is passed in so the page does not depend on the clock.
        std::string page = renderpage(Period::all, c.rows, 1797136000);
        EXPECT_EQ(width(page, c.rows[0].record.name.c_str()), c.forged) << c.what;
        EXPECT_EQ(width(page, "Bob"), c.honest) << c.what;
    }
}

TEST(ServerPage, PeriodsTimesAndEscapes)
{
    // 2026-12-13 was a Sunday; its week began on Monday 2026-12-07.
    const std::time_t sunday = 1797136000; // 2026-12-13 04:26:40 UTC
    EXPECT_EQ(periodstart(Period::day, sunday), 1797120000);
    // 1797136000 - 1796601600 = 534400 seconds, six days and 16000 seconds, so the week start lies
    // six days before this day's start.
    EXPECT_EQ(periodstart(Period::week, sunday), 1796601600);
    EXPECT_EQ(periodstart(Period::week, 1796601600), 1796601600); // Monday midnight itself
    // One second before a week's start belongs to the week before, seven days earlier.
    EXPECT_EQ(periodstart(Period::week, 1796601599), 1796601600 - 7 * 86400);
    EXPECT_EQ(periodstart(Period::week, 0), -3 * 86400);          // 1970-01-01 was a Thursday
    EXPECT_EQ(periodstart(Period::all, sunday), 0);

    const std::pair<double, const char *> times[] = {
        {0, "0:00"}, {59.999, "0:59"}, {60, "1:00"}, {272.75, "4:32"}, {3600, "60:00"}, {-1, "0:00"}};
    for (const auto &[seconds, text] : times)
        EXPECT_EQ(minutesseconds(seconds), text) << seconds;
    EXPECT_EQ(jsonstring("a\"\\</"), "\"a\\\"\\\\\\u003c/\"");
}

} // namespace

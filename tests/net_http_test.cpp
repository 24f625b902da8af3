// The HTTP GET client against scripted servers on 127.0.0.1, and its parsing pieces on their own.
#include "net/http.h"
#include "net/proxy.h"
#include "net_testserver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// These tests talk to 127.0.0.1 directly; a proxy in the environment of the run must not apply.
const bool noproxy = [] {
    // The lambda runs during static initialisation, before any test, and the bool only exists to
    // make it run; both spellings of the variable are cleared.
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    return true;
}();

// The same path is used by every server case, so it can be compared against the request each
// server records.
const std::string path = "/games/tessary/hidden/uploadscore.php?00ff";

std::string urlfor(uint16_t port)
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

struct Fetched {
    // An empty optional marks a failed fetch, which keeps it apart from a successful fetch with an
    // empty body.
    std::optional<std::string> body;
};

Fetched fetch(const std::string &url)
{
    // Starts at a value no case expects, so a success that left length unwritten would show up as
    // a wrong body.
    uint32_t length = 12345;
    char *body = httpfetch(url.c_str(), &length);
    Fetched f;
    if (body) {
        // Reading body[length] relies on the returned buffer holding one byte past the body.
        EXPECT_EQ(body[length], 0) << "the body ends in a zero byte";
        f.body = std::string(body, length);
        // The caller owns the buffer that httpfetch returns and releases it with free.
        std::free(body);
    }
    return f;
}

struct ResponseCase {
    const char *name;
    // Each string is one piece of the server's answer, so a case can split the response at a
    // chosen byte.
    std::vector<std::string> packets;
    std::optional<std::string> body; // none: the request fails
};

TEST(HttpFetch, AnswersFromARealServer)
{
    // A body of exactly httpmaxbody bytes is accepted; the last case adds one byte and expects the
    // fetch to fail.
    const std::string big(httpmaxbody, 'x');
    const ResponseCase cases[] = {
        {"plain 200", {"HTTP/1.1 200 OK\r\nServer: test\r\n\r\nUpload successful."}, "Upload successful."},
        {"404 with a body", {"HTTP/1.1 404 Not Found\r\n\r\nUpload successful."}, std::nullopt},
        {"500 in a packet of its own", {"HTTP/1.0 500 Oops", "\r\n\r\nbody"}, std::nullopt},
        {"302 is accepted", {"HTTP/1.1 302 Found\r\n\r\nmoved"}, "moved"},
        {"no status line is accepted", {"hello\r\n\r\nworld"}, "world"},
        {"header split CR LF | CR LF", {"HTTP/1.1 200 OK\r\nX-A: 1\r\n", "\r\nbody"}, "body"},
        {"header ends at a packet's end", {"HTTP/1.1 200 OK\r\n\r\n", "abc", "def"}, "abcdef"},
        {"chunked with an extension",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nHello\r\n6\r\n world\r\n0\r\n\r\n"},
         "Hello world"},
        {"chunked, name split across packets",
         {"HTTP/1.1 200 OK\r\ntransfer-en", "CODING: Chunked\r\n\r\n4\r\nabcd\r\n", "2\r\nef\r\n0\r\n\r\n"},
         "abcdef"},
        {"bad chunk size line", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nHello\r\nzz\r\nworld\r\n"},
         "Hello"},
        {"chunk cut off", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nHello\r\n10\r\nwor"}, "Hello"},
        {"plain body cut off", {"HTTP/1.1 200 OK\r\n\r\nUpload succ"}, "Upload succ"},
        {"header never ends", {"HTTP/1.1 200 OK\r\nX-A: 1\r\n"}, std::nullopt},
        {"closed without an answer", {}, std::nullopt},
        {"status number split across packets", {"HTTP/1.1 4", "04 Not Found\r\n\r\nUpload successful."}, std::nullopt},
        {"status line split byte by byte", {"H", "TTP/1.0 ", "5", "03", " Busy\r", "\n\r\nx"}, std::nullopt},
        {"status line split before the reason", {"HTTP/1.1 200", " OK\r\n\r\nfine"}, "fine"},
        {"field name and chunked in another field",
         {"HTTP/1.1 200 OK\r\nX-Note: transfer-encoding is not chunked\r\n\r\nUpload successful."},
         "Upload successful."},
        {"a longer field name", {"HTTP/1.1 200 OK\r\nX-Transfer-Encoding: chunked\r\n\r\n2\r\nab"}, "2\r\nab"},
        {"a coding that only starts with chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunkedx\r\n\r\n2\r\nab"},
         "2\r\nab"},
        {"a list of codings ending in chunked",
         {"HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: gzip ,\tChunked ; q=1\r\n\r\n2\r\nab\r\n0\r\n\r\n"}, "ab"},
        {"body of the largest size", {"HTTP/1.1 200 OK\r\n\r\n", big}, big},
        {"body one byte too large", {"HTTP/1.1 200 OK\r\n\r\n", big + "y"}, std::nullopt},
    };
    for (const ResponseCase &c : cases) {
        // Tags every failure inside the loop with the case name, since all the cases share one
        // test.
        SCOPED_TRACE(c.name);
        TestServer server({c.packets});
        ASSERT_NE(server.port, 0);
        std::string url = urlfor(server.port);
        Fetched f = fetch(url);
        EXPECT_EQ(f.body, c.body);
        // Exactly one recorded request shows that the client sends a single GET and does not
        // retry, even when it fails.
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        // The absolute URL in the request line; the Host field keeps the port as written.
        EXPECT_EQ(requests[0], expectedrequest(url, "127.0.0.1:" + std::to_string(server.port)));
    }
}

TEST(HttpFetch, FailsWithoutAConnection)
{
    // A port that nobody listens on: bound, then closed.
    int s = socket(AF_INET, SOCK_STREAM, 0);
    // Value-initialisation leaves the port at zero, so bind lets the system choose a free port,
    // and getsockname reads that port back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr *>(&a), &size), 0);
    // Closing the socket frees the port without anyone listening on it, so connecting there is
    // refused.
    close(s);
    std::string refused = urlfor(ntohs(a.sin_port));

    const char *urls[] = {
        refused.c_str(),
        "http://nonexistent.invalid/x",  // does not resolve
        "http:///x",                     // empty host
        "127.0.0.1/x",                   // no "//"
        "http://127.0.0.1",              // no path
        "http://127.0.0.1:99999/x",      // port out of range
        "http://127.0.0.1:/x",           // empty port
        "http://127.0.0.1:8a/x",         // port not a number
    };
    for (const char *url : urls) {
        SCOPED_TRACE(url);
        EXPECT_EQ(fetch(url).body, std::nullopt);
    }
    // tcpconnect reports both an unresolvable host and an empty host as -1.
    EXPECT_EQ(tcpconnect("nonexistent.invalid", 80), -1);
    EXPECT_EQ(tcpconnect("", 80), -1);
}

TEST(HttpFetch, ServerSilentForTenSecondsFails)
{
    ServerScript script;
    // The server stays silent longer than the client's limit, and the elapsed-time window checks
    // that the client gives up at about ten seconds, with slack for scheduling.
    script.silentms = 13000;
    TestServer server(script);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fetch(urlfor(server.port)).body, std::nullopt);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 9.9);
    EXPECT_LT(waited, 12.5);
}

TEST(RecvTimeout, ReportsDataSilenceCloseAndError)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    char buffer[8];
    // No data has been sent yet, so the 0.05 s wait runs out and returns 0.
    EXPECT_EQ(recvtimeout(pair[0], buffer, sizeof buffer, 0.05, 0), 0);
    ASSERT_EQ(send(pair[1], "abc", 3, 0), 3);
    EXPECT_EQ(recvtimeout(pair[0], buffer, sizeof buffer, 1.0, 0), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    close(pair[1]);
    // Once the peer has closed, the read returns -1, which is kept apart from a timeout.
    EXPECT_EQ(recvtimeout(pair[0], buffer, sizeof buffer, 1.0, 0), -1);
    close(pair[0]);
    // Reading from a descriptor that is already closed is an error, reported as -2.
    EXPECT_EQ(recvtimeout(pair[0], buffer, sizeof buffer, 1.0, 0), -2);
}

// Feeds packets exactly as given, so packet boundaries do not depend on the network.
void feed(const std::vector<std::string> &packets, HttpResponse *r)
{
    // responsestart resets the parser; once responsefeed returns false, the remaining packets are
    // not fed.
    responsestart(r);
    for (const std::string &p : packets)
        if (!responsefeed(r, p.data(), p.size()))
            break;
}

TEST(HttpResponse, HeaderEndAndChunkedFlagCarryAcrossPackets)
{
    struct Case {
        std::vector<std::string> packets;
        bool chunked;
        const char *body; // null: none
    } cases[] = {
        {{"HTTP/1.1 200 OK\r\n", "\r\nab"}, false, "ab"},
        {{"HTTP/1.1 200 OK\r", "\n\r", "\nab"}, false, "ab"},
        {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "2\r\nab\r\n0\r\n\r\n"}, true, "ab"},
        {{"HTTP/1.1 200 OK\r\nTRANSFER-ENC", "ODING: CHUNKED\r\n\r\n2\r\nab\r\n0\r\n\r\n"}, true, "ab"},
        // The field name and the coding are whole words, not letters found in order on a line.
        {{"HTTP/1.1 200 OK\r\nX-transfer-encoding-is: not chunked\r\n\r\n2\r\nab"}, false, "2\r\nab"},
        {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: ", "chun", "ked\r\n\r\n2\r\nab\r\n0\r\n\r\n"}, true, "ab"},
        {{"HTTP/1.1 4", "04 Not Found\r\n\r\nab"}, false, nullptr},
        {{"HTTP/1.1 200 OK\r\nTransfer-Encoding:\r\n chunked\r\n\r\n2\r\nab"}, false, "2\r\nab"},
        {{"HTTP/1.1 404 Not Found\r\n\r\nab"}, false, nullptr},
        {{"HTTP/1.1 200 OK\r\n\r"}, false, nullptr},
    };
    for (const Case &c : cases) {
        // The trace joins the first two packets with '|' to show where a case splits them.
        SCOPED_TRACE(c.packets[0] + (c.packets.size() > 1 ? "|" + c.packets[1] : ""));
        HttpResponse r;
        feed(c.packets, &r);
        if (c.body) {
            // The chunked flag is checked only for cases that yield a body.
            EXPECT_EQ(r.chunked, c.chunked);
        }
        uint32_t length = 0;
        char *body = responsefinish(&r, &length);
        // A null body must line up exactly with a case that expects none.
        ASSERT_EQ(body != nullptr, c.body != nullptr);
        if (body) {
            EXPECT_EQ(std::string(body, length), c.body);
        }
        std::free(body);
    }
}

TEST(HttpResponse, BodyGrowsByHalfItsLength)
{
    HttpResponse r;
    responsestart(&r);
    std::string header = "HTTP/1.1 200 OK\r\n\r\n";
    ASSERT_TRUE(responsefeed(&r, header.data(), header.size()));
    EXPECT_EQ(r.length, 0u); // the header ended exactly at the packet's end
    // A header that ends exactly at a packet's end leaves an empty body with a capacity of 1.
    EXPECT_EQ(r.capacity, 1u);
    struct Step {
        size_t n, length, capacity;
    } steps[] = {{1, 1, 2}, {1, 2, 4}, {1, 3, 4}, {10, 13, 20}, {7, 20, 31}, {1000, 1020, 1531}};
    // Capacity becomes length + length/2 + 1 once the new length reaches the old capacity. For
    // example, 13 bytes in a capacity of 4 give 13 + 6 + 1 = 20, while 3 bytes in a capacity of 4
    // need no growth.
    for (const Step &s : steps) {
        std::string packet(s.n, 'z');
        ASSERT_TRUE(responsefeed(&r, packet.data(), packet.size()));
        EXPECT_EQ(r.length, s.length);
        EXPECT_EQ(r.capacity, s.capacity);
    }
    uint32_t length = 0;
    char *body = responsefinish(&r, &length);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(length, 1020u);
    std::free(body);

    // The rest of the header packet starts the body with the same rule.
    std::string first = header + "0123456789";
    responsestart(&r);
    ASSERT_TRUE(responsefeed(&r, first.data(), first.size()));
    EXPECT_EQ(r.length, 10u);
    EXPECT_EQ(r.capacity, 16u);
    // responsefinish also accepts a null length pointer.
    std::free(responsefinish(&r, nullptr));
}

TEST(HttpResponse, DechunkStopsAtDamageAndKeepsWhatCameBefore)
{
    struct Case {
        std::string raw, decoded;
    } cases[] = {
        {"5\r\nHello\r\n6\r\n world\r\n0\r\n\r\n", "Hello world"},
        {"5;ext=1\r\nHello\r\n0\r\n\r\n", "Hello"},
        {"  a\r\n0123456789\r\n", "0123456789"},
        {"3\r\nabc\r\nzz\r\ndef\r\n", "abc"},
        {"3\r\nabc\r\n-3\r\ndef\r\n", "abc"},
        {"3\r\nabc\r\n4", "abc"},                                  // no LF after the size
        {"3\r\nabc\r\n9\r\ndef\r\n", "abc"},                     // beyond the end
        {"3\r\nabc\r\nffffffffffffffff\r\ndef\r\n", "abc"},      // huge, no pointer overflow
        {"3\r\nabc\r\n10000000000000003\r\ndef\r\n", "abc"},     // 17 digits
        {"3\r\nabc\r\n0000000000000003\r\ndef\r\n", "abcdef"},   // 16 digits
        {"3\r\nabc", "abc"},                                       // no LF after the data
        {"", ""},
        {"0\r\n\r\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        std::vector<char> buffer(c.raw.begin(), c.raw.end());
        // dechunk decodes in place and returns the decoded length, so the raw text is first copied
        // into a writable vector. Leading spaces before the hex size are skipped, a size line
        // needs its LF, 16 hex digits are accepted while 17 stop decoding, and a size past the end
        // stops decoding while keeping the earlier chunks.
        size_t n = dechunk(buffer.data(), buffer.size());
        EXPECT_EQ(std::string(buffer.data(), n), c.decoded);
    }
}

TEST(HttpResponse, StatusLine)
{
    struct Case {
        const char *text;
        int status;
    } cases[] = {
        {"HTTP/1.1 200 OK", 200},  {"HTTP/1.0 404 Not Found", 404}, {"HTTP/1.1  503", 503},
        {"HTTP/1.1 99999999999999999999", INT_MAX}, {"HTTP/1.1", 0}, {"HTTP/x.1 500", 0},
        {"http/1.1 500", 0},       {"", 0},                          {"HTTP/1.1 -500", -500},
    };
    for (const Case &c : cases)
        EXPECT_EQ(httpstatus(c.text, std::strlen(c.text)), c.status) << c.text;
}

} // namespace

// The browser build as the server serves it: the page naming its files by hash, each file's type,
// gzip only for a client that takes it, 304 for bytes held already, the page's policy, /watch/ID only
// for a verified row, and the leaderboard's Play link only where there is something to play.
#include "server/page.h"
#include "server/playfiles.h"

#include "server_fixture.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

namespace {

// Returns the value of one response header, or "" when it is absent. The head is cut just after
// the CRLF that ends the last header, so every header line ends in "\r\n". Searching for "\r\n" +
// name + ": " matches only at the start of a line, never the status line, and the name match is
// case-sensitive.
std::string header(const std::string &response, const std::string &name)
{
    std::string head = response.substr(0, response.find("\r\n\r\n") + 2);
    size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos)
        return "";
    // Skips the leading "\r\n" and the trailing ": ", four bytes besides the name. For "Vary" that
    // is 8 bytes, so the value starts right after "\r\nVary: ".
    at += name.size() + 4;
    return head.substr(at, head.find("\r\n", at) - at);
}

std::string gunzip(const std::string &bytes)
{
    z_stream z{};
    std::string out(1 << 16, '\0');
    // A windowBits of 15 + 16 makes zlib expect a gzip wrapper rather than a raw zlib stream, so a
    // body sent with the wrong wrapper fails here.
    if (inflateInit2(&z, 15 + 16) != Z_OK)
        return "";
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    int rc = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : "";
}

// A web folder of small stand-ins for the real files.
struct WebDir {
    TempDir dir;
    WebDir()
    {
        // Each temporary ofstream is closed when its statement ends, so every file is complete
        // before the server starts reading the folder.
        auto write = [&](const char *name, const std::string &text) { std::ofstream(dir.path + "/" + name) << text; };
        // Each @name@ marker must be replaced by the server with that file's hashed URL.
        // ThePageAndItsFiles checks both that the hashed URLs appear and that no '@' is left.
        write("play.html", "<link href=\"@play.css@\"><!--row--><script src=\"@tessary.js@\"></script>"
                           "<script src=\"@play.js@\" data-wasm=\"@tessary.wasm@\"></script>");
        write("play.css", "body { margin: 0; }");
        write("play.js", "'use strict'; // the page");
        write("tessary.js", std::string(5000, 'x'));
        // The two-argument string constructor is needed because the wasm magic starts with a NUL
        // byte, which a plain C string would cut off.
        write("tessary.wasm", std::string("\0asm", 4) + std::string(3000, '\1'));
    }
};

// Default settings with only the web folder changed.
ServerSettings withweb(const std::string &folder)
{
    ServerSettings s;
    s.web = folder;
    return s;
}

} // namespace

// Each row gives an Accept-Encoding value and whether gzip must be chosen. Coding names match
// case-sensitively, so "GZIP" is refused. A q of zero refuses in any written form, "*" accepts, a
// space before q is allowed, and "xgzip" is not gzip. A null pointer stands for a request with no
// such header.
TEST(ServerPlay, GzipIsTakenAsBrowsersAskForIt)
{
    struct Case {
        const char *value;
        bool gzip;
    } cases[] = {
        {"gzip, deflate, br", true}, {"br;q=1.0, gzip;q=0.8", true}, {"*", true}, {"GZIP", false},
        {"gzip;q=0", false}, {"gzip;q=0.000", false}, {"gzip; q=0.5", true}, {"deflate", false}, {"", false},
        {nullptr, false}, {"xgzip", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(acceptsgzip(c.value), c.gzip) << (c.value ? c.value : "(none)");
}

TEST(ServerPlay, ThePageAndItsFiles)
{
    WebDir web;
    ServerFixture f(0, withweb(web.dir.path));
    ASSERT_NE(f.server, nullptr);
    std::string page = get(f.port, "/play");
    ASSERT_EQ(statusof(page), 200);
    EXPECT_EQ(header(page, "Content-Type"), "text/html; charset=utf-8");
    std::string policy = header(page, "Content-Security-Policy");
    // Scripts and WebAssembly compilation are allowed from the page's own origin, and
    // "unsafe-inline" must appear nowhere in the policy. The page therefore loads every script by
    // src.
    EXPECT_NE(policy.find("script-src 'self' 'wasm-unsafe-eval'"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("unsafe-inline"), std::string::npos) << policy;
    EXPECT_EQ(header(page, "Cache-Control"), "no-cache");
    // A leftover '@' would mean some marker in play.html was not substituted.
    EXPECT_EQ(bodyof(page).find('@'), std::string::npos) << bodyof(page);

    struct Case {
        const char *name, *type;
    } cases[] = {{"tessary.wasm", "application/wasm"}, {"tessary.js", "text/javascript; charset=utf-8"},
                 {"play.js", "text/javascript; charset=utf-8"}, {"play.css", "text/css; charset=utf-8"}};
    for (const Case &c : cases) {
        std::string bytes;
        std::ifstream in(web.dir.path + "/" + c.name, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // The URL the page must use for this file: its name plus webhash of its exact bytes.
        std::string hashed = "/play/" + std::string(c.name) + "?v=" + webhash(bytes);
        EXPECT_NE(bodyof(page).find(hashed), std::string::npos) << c.name;

        std::string plain = get(f.port, hashed);
        EXPECT_EQ(statusof(plain), 200) << c.name;
        EXPECT_EQ(header(plain, "Content-Type"), c.type);
        EXPECT_EQ(bodyof(plain), bytes) << c.name;
        EXPECT_EQ(header(plain, "Content-Encoding"), "") << c.name;
        // Served under its current hash, a file may be cached for a year, because new bytes get a
        // new URL.
        EXPECT_EQ(header(plain, "Cache-Control"), "public, max-age=31536000, immutable") << c.name;
        std::string etag = header(plain, "ETag");

        // rawrequest is used to add headers that get does not send. With "Connection: close", the
        // server ends the connection after one response.
        std::string zipped = rawrequest(f.port, "GET " + hashed + " HTTP/1.1\r\nAccept-Encoding: gzip\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(header(zipped, "Content-Encoding"), "gzip") << c.name;
        // With Vary, a shared cache keeps the gzip and plain forms apart.
        EXPECT_EQ(header(zipped, "Vary"), "Accept-Encoding") << c.name;
        EXPECT_EQ(gunzip(bodyof(zipped)), bytes) << c.name;

        // Sending back the ETag from the plain response must give 304 with no body.
        std::string held = rawrequest(f.port, "GET " + hashed + " HTTP/1.1\r\nIf-None-Match: " + etag + "\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(statusof(held), 304) << c.name;
        EXPECT_EQ(bodyof(held), "") << c.name;

        // Asked for under another hash (an old page), the bytes are not promised for good.
        std::string stale = get(f.port, "/play/" + std::string(c.name) + "?v=0000000000000000");
        EXPECT_EQ(statusof(stale), 200) << c.name;
        EXPECT_EQ(header(stale, "Cache-Control"), "no-cache") << c.name;
    }
    // None of these may be served: the template itself, a path climbing out of the folder, an
    // unknown file, /watch for ids with no row, id 0, and a 20-digit id beyond the range of
    // int64_t.
    for (const char *target : {"/play/play.html", "/play/../scores.sqlite", "/play/x", "/watch/1", "/watch/0",
                               "/watch/99999999999999999999"})
        EXPECT_EQ(statusof(get(f.port, target)), 404) << target;
}

TEST(ServerPlay, WatchingAVerifiedRow)
{
    WebDir web;
    ServerFixture f(0, withweb(web.dir.path));
    ASSERT_NE(f.server, nullptr);
    // The "<b>" in the name checks that the watch page HTML-escapes it.
    ScoreRecord r{"Ada <b>", 1200, 40, 83.25, "2026-Dec-13 04:27"};
    std::string error;
    ASSERT_TRUE(f.store->store({&r}, 1797136000, &error)) << error;
    // This is the only row, so find with an empty pattern and a limit of 1 returns it.
    int64_t id = f.store->find("", 1)[0].id;
    EXPECT_EQ(statusof(get(f.port, "/watch/" + std::to_string(id))), 404); // not verified yet
    // The row was received 60 seconds after the bound given here, so verify can match it.
    ASSERT_EQ(f.store->verify(r, 1797136000 - 60, "replay bytes", {"claim"}), VerifyResult::verified);
    std::string page = get(f.port, "/watch/" + std::to_string(id));
    ASSERT_EQ(statusof(page), 200);
    std::string body = bodyof(page);
    EXPECT_NE(body.find("data-score=\"1200\""), std::string::npos) << body;
    EXPECT_NE(body.find("Ada &lt;b&gt;"), std::string::npos) << body;
    EXPECT_NE(body.find("2026-Dec-13 04:27"), std::string::npos) << body;
    EXPECT_NE(body.find("href=\"/api/replays/" + std::to_string(id) + "\""), std::string::npos) << body;
    // The leaderboard links a verified row to its watch page. Because a web folder is set, it also
    // offers the Play link.
    EXPECT_NE(bodyof(get(f.port, "/")).find("href=\"/watch/" + std::to_string(id) + "\""), std::string::npos);
    EXPECT_NE(bodyof(get(f.port, "/")).find("href=\"/play\""), std::string::npos);
}

TEST(ServerPlay, WithoutABrowserBuildThereIsNothingToPlay)
{
    // The default fixture has no web folder, so /play is 404 and the leaderboard shows no Play
    // link.
    ServerFixture f;
    EXPECT_EQ(statusof(get(f.port, "/play")), 404);
    EXPECT_EQ(bodyof(get(f.port, "/")).find("href=\"/play\""), std::string::npos);
    TempDir empty;
    std::string error;
    auto store = opensqlitestore(empty.path + "/scores.sqlite", &error);
    // A web folder that does not exist has no play.html. Starting the server must then fail, and
    // the error must name that file.
    ServerSettings s = withweb(empty.path + "/nothing");
    s.port = 0;
    EXPECT_EQ(startserver(s, store.get(), &error), nullptr);
    EXPECT_NE(error.find("play.html"), std::string::npos) << error;
}

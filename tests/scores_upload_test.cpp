// Score upload: the plain text, the enciphered hex query, the server's verdict, and uploads
// running side by side on their own threads.
#include "scores/upload.h"

#include "net/http.h"
#include "net_testserver.h"
#include "scores/cipher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs during static initialisation, before any test: the immediately called lambda clears the
// proxy variables so uploads go straight to the local test server, and clears TESSARY_UPLOAD_KEY
// so no key from the environment takes part in the expected queries. The bool exists only to hold
// the call.
const bool noproxy = [] {
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("TESSARY_UPLOAD_KEY");
    return true;
}();

// The exact body that counts as success: StatusFollowsTheWholeBody shows that one byte more or
// less gives status 3.
const std::string success = "Upload successful.";
const char *const path = "/games/tessary/hidden/uploadscore.php";

// strncpy copies at most size - 1 bytes into the zero-initialised record, so the last byte of name
// and date always stays a terminator and longer text is cut.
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

std::string addressfor(uint16_t port)
{
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

// Waits (bounded) until every upload thread has finished and released its copy.
bool waitforuploads()
{
    // Polls uploadsrunning every 10 ms for at most 3000 rounds, about 30 seconds, and reports
    // whether it reached zero.
    for (int i = 0; i < 3000 && uploadsrunning.load() != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return uploadsrunning.load() == 0;
}

// Reads two hex digits per byte, so "6a3d" gives two bytes 0x6a and 0x3d; a lone last digit is
// dropped because the loop needs i + 1 < size.
std::string unhex(const std::string &hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// First in this program so that the two threads meet the cipher table unbuilt.
TEST(Upload, TwoUploadsAtOnceBuildTheTableOnce)
{
    // The same success answer is scripted for two connections, one for each upload.
    ServerScript script{{"HTTP/1.1 200 OK\r\n\r\n" + success}};
    script.connections = 2;
    TestServer server(script);
    std::string address = addressfor(server.port);
    HighScoreEntry a = entry("Ada", 4242, 17, 83.25f, "2008-Mar-05 14:07");
    HighScoreEntry b = entry("Bob", 10, 1, 1.5f, "2008-Mar-06 09:00");
    // Reset first so the 2 checked below can only come from these uploads.
    uploadstatus = 0;
    // Both uploads are started back to back on their own threads, so they race to build the cipher
    // table; waitforuploads is what lets the checks below see their results.
    startupload(a, address.c_str());
    startupload(b, address.c_str());
    ASSERT_TRUE(waitforuploads());
    EXPECT_EQ(uploadstatus.load(), 2);
    // A count of 1 means the second thread used the table the first built rather than building its
    // own.
    EXPECT_EQ(uploadcipherbuilds(), 1);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    std::vector<std::string> expected = {uploadurl(a, address.c_str()), uploadurl(b, address.c_str())};
    std::string host = "127.0.0.1:" + std::to_string(server.port);
    // The two requests may arrive in either order, so each expected URL may match either recorded
    // request.
    for (const std::string &url : expected)
        EXPECT_TRUE(requests[0] == expectedrequest(url, host) || requests[1] == expectedrequest(url, host)) << url;
    // Checked again after uploadurl ran twice on this thread, so those calls reused the same table
    // too.
    EXPECT_EQ(uploadcipherbuilds(), 1);
}

TEST(Upload, PlainTextIsLabelledFields)
{
    using namespace std::string_literals;
    // Each field is its label, a zero byte, the value and a zero byte, in the order Name, Score,
    // Smash, Time, Date. The literals are split after each \0 that a digit follows, since "\04"
    // would be read as one octal escape; the s suffix keeps the embedded zeros. Time is printed
    // with six decimals, so 1e30f shows its exact float value.
    struct Case {
        HighScoreEntry e;
        std::string plain;
    } cases[] = {
        {entry("Ada", 4242, 17, 83.25f, "2008-Mar-05 14:07"),
         "Name\0Ada\0Score\0" "4242\0Smash\0" "17\0Time\0" "83.250000\0Date\0" "2008-Mar-05 14:07\0"s},
        {entry("", 0, 0, 0.0f, ""), "Name\0\0Score\0" "0\0Smash\0" "0\0Time\0" "0.000000\0Date\0\0"s},
        {entry("x", 4294967295u, 4294967295u, 1e30f, "d"),
         "Name\0x\0Score\0" "4294967295\0Smash\0" "4294967295\0Time\0" "1000000015047466219876688855040.000000\0"
         "Date\0d\0"s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(uploadplaintext(c.e), c.plain);

    // Text fields without their zero byte are read only to the end of the field.
    HighScoreEntry full{};
    // Filling the whole arrays leaves no terminator, so the plain text must stop at each field's
    // size: 52 name bytes give "Name", a zero, 52 'n' and a zero, 5 + 52 + 1 = 58 characters.
    std::memset(full.name, 'n', sizeof full.name);
    std::memset(full.date, 'd', sizeof full.date);
    std::string plain = uploadplaintext(full);
    EXPECT_EQ(plain.substr(0, 5 + 52 + 1), "Name" + std::string(1, '\0') + std::string(52, 'n') + '\0');
    EXPECT_EQ(plain.substr(plain.size() - 21), std::string(20, 'd') + '\0');
}

TEST(Upload, QueryIsTheEncipheredPlainTextInLowerCaseHex)
{
    HighScoreEntry samples[] = {entry("Ada", 4242, 17, 83.25f, "2008-Mar-05 14:07"), entry("", 0, 0, 0, ""),
                                entry("\x7f~ !", 1, 2, 3.5f, "2026-Dec-12 17:00")};
    const CipherTable &table = uploadcipher();
    // Inverting cell needs every 16-bit value to appear exactly once; if two cells held the same
    // value, one inverse slot would be overwritten and the round trip below would fail.
    std::vector<uint16_t> inverse(65536);
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 256; j++)
            inverse[table.cell[i][j]] = uint16_t(i << 8 | j);

    for (const HighScoreEntry &e : samples) {
        SCOPED_TRACE(e.name);
        std::string plain = uploadplaintext(e);
        std::string url = uploadurl(e, "http://h/p");
        ASSERT_EQ(url.rfind("http://h/p?", 0), 0u);
        std::string query = url.substr(11);
        EXPECT_EQ(query.size(), 2 * plain.size());
        EXPECT_EQ(query.find_first_not_of("0123456789abcdef"), std::string::npos);
        // Undo the passes with the table's inverse.
        std::string bytes = unhex(query);
        // s becomes the smallest power of two not below n; for n = 45 it is 64, and the passes
        // then run with strides 32, 16, 8, 4, 2 and 1, each over i from n - 1 down to 0, pairing i
        // with (i + s) mod n, for example i = 20 with j = 52 mod 45 = 7.
        size_t n = bytes.size(), s = 1;
        while (s < n)
            s *= 2;
        for (s /= 2; s >= 1; s /= 2)
            for (size_t i = n; i-- > 0;) {
                size_t j = (i + s) % n;
                uint16_t pair = inverse[uint8_t(bytes[i]) << 8 | uint8_t(bytes[j])];
                bytes[i] = char(pair >> 8);
                bytes[j] = char(pair & 255);
            }
        EXPECT_EQ(bytes, plain);
    }
    // Worked out by a separate implementation of the cipher with the default key.
    EXPECT_EQ(uploadurl(samples[0], "a"),
              "a?6a3d5326cf41e48920482678b9ee51895381f27af9fb9ee1e5907b9e10a757e84e2ed0c55067ae03580d130ad9cfe19"
              "1c2e9e1056549fd9311655eb843359a5574330e");
}

TEST(Upload, StatusFollowsTheWholeBody)
{
    using namespace std::string_literals;
    // Only a 200 answer whose whole body is exactly the success text gives status 2; the chunked
    // case rebuilds it from 7 bytes, "Upload ", and 0xb = 11 bytes, "successful.", 18 in all.
    struct Case {
        const char *name;
        std::vector<std::string> packets;
        int status;
    } cases[] = {
        {"success", {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n" + success}, 2},
        {"success in chunks", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\nUpload \r\nb\r\nsuccessful.\r\n0\r\n\r\n"}, 2},
        {"followed by a line break", {"HTTP/1.1 200 OK\r\n\r\n" + success + "\n"}, 3},
        {"followed by a zero byte and more", {"HTTP/1.1 200 OK\r\n\r\n" + success + "\0more"s}, 3},
        {"another text", {"HTTP/1.1 200 OK\r\n\r\nUpload failed."}, 3},
        {"refused status", {"HTTP/1.1 403 Forbidden\r\n\r\n" + success}, 3},
        {"no answer", {}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server({c.packets});
        uploadstatus = 0;
        // uploadscore works on this thread, so the status is final when it returns and can be read
        // at once.
        uploadscore(entry("Ada", 1, 1, 1, "d"), addressfor(server.port).c_str());
        EXPECT_EQ(uploadstatus.load(), c.status);
    }
    // An address that cannot be used at all also ends in status 3.
    uploadscore(entry("Ada", 1, 1, 1, "d"), "no address");
    EXPECT_EQ(uploadstatus.load(), 3);
}

// The server setting is read once per process, so each value is tried in a fresh process.
void addresswith(const char *server, const char *expected)
{
    if (server)
        setenv("TESSARY_SCORE_SERVER", server, 1);
    else
        unsetenv("TESSARY_SCORE_SERVER");
    // Comparing the two calls compares pointers, so exit code 0 also requires every call to hand
    // back the same stored text.
    std::exit(std::string(uploadaddress()) == expected && uploadaddress() == uploadaddress() ? 0 : 1);
}

TEST(Upload, AddressFromTheServerSetting)
{
    // The threadsafe style runs each death test in a freshly executed copy of this program, so
    // every child reads the setting anew, even though upload threads ran earlier in this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A host name or dotted address with an optional port from 1 to 65535 is accepted; an empty
    // value, path or query characters, spaces or line breaks, a user part, port 0 or 65536, an
    // empty or trailing-junk port, more than one colon or an empty host each fall back to
    // localhost:8642.
    struct Case {
        const char *server, *address;
    } cases[] = {
        {nullptr, "http://localhost:8642/games/tessary/hidden/uploadscore.php"},
        {"", "http://localhost:8642/games/tessary/hidden/uploadscore.php"},
        {"scores.example:81", "http://scores.example:81/games/tessary/hidden/uploadscore.php"},
        {"10.0.0.1", "http://10.0.0.1/games/tessary/hidden/uploadscore.php"},
        {"evil.example/x?", "http://localhost:8642/games/tessary/hidden/uploadscore.php"},
        {"a b\r\nX: y", "http://localhost:8642/games/tessary/hidden/uploadscore.php"},
        {"user@host", "http://localhost:8642/games/tessary/hidden/uploadscore.php"},
        {"scores.example:65535", "http://scores.example:65535/games/tessary/hidden/uploadscore.php"},
        {"scores.example:65536", "http://localhost:8642/games/tessary/hidden/uploadscore.php"},
        {"scores.example:0", "http://localhost:8642/games/tessary/hidden/uploadscore.php"},
        {"scores.example:", "http://localhost:8642/games/tessary/hidden/uploadscore.php"},
        {"scores.example:80x", "http://localhost:8642/games/tessary/hidden/uploadscore.php"},
        {"::1:80", "http://localhost:8642/games/tessary/hidden/uploadscore.php"},
        {"a:b:80", "http://localhost:8642/games/tessary/hidden/uploadscore.php"},
        {":8642", "http://localhost:8642/games/tessary/hidden/uploadscore.php"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.server ? c.server : "(unset)");
        EXPECT_EXIT(addresswith(c.server, c.address), testing::ExitedWithCode(0), "");
    }
}

} // namespace

// Reading uploads: decipher undoes the game's encipher, and the plain text is read exactly as the
// game writes it, with every kind of bad upload refused.
#include "server/upload.h"

#include "server_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Builds one field as label, zero byte, value, zero byte; the zero is appended as a char because a
// "\0" literal would add nothing. For example, field("Name", "Ada") is the 9 bytes "Name\0Ada\0",
// which is why good.substr(9) below drops exactly the name field.
std::string field(const char *label, const std::string &value)
{
    return std::string(label) + '\0' + value + '\0';
}

// Five fields in a fixed order: Name, Score, Smash, Time, Date. The defaults form an accepted
// text, so each bad case changes only the one field it names.
std::string plaintext(const std::string &name, const std::string &score = "1200", const std::string &smash = "300",
                      const std::string &time = "83.250000", const std::string &date = "2026-Dec-13 04:27")
{
    return field("Name", name) + field("Score", score) + field("Smash", smash) + field("Time", time) +
           field("Date", date);
}

// The cipher table from the default upload key, and its inverse. makedecipher reads the filled
// table, so the two calls must run in this order.
struct Tables {
    std::unique_ptr<CipherTable> table = std::make_unique<CipherTable>();
    std::unique_ptr<DecipherTable> inverse = std::make_unique<DecipherTable>();
    Tables()
    {
        makecipher(defaultuploadkey, table.get());
        makedecipher(*table, inverse.get());
    }
};

TEST(ServerUpload, DecipherUndoesTheGamesEncipher)
{
    Tables t;
    // A fixed seed keeps the 300 random texts the same on every run. Lengths run from 0 to 399, so
    // the empty text is possible, and the bytes may be any value, zeros included.
    std::mt19937 random(11);
    std::vector<std::string> texts = {uploadplaintext(gameentry("", 0, 0, 0, "2026-Jan-01 00:00"))};
    for (int k = 0; k < 300; k++) {
        std::string text(random() % 400, '\0');
        for (char &c : text)
            c = char(random());
        texts.push_back(text);
    }
    for (const std::string &plain : texts) {
        std::string text = plain;
        encipher(reinterpret_cast<unsigned char *>(text.data()), text.size(), *t.table);
        decipher(reinterpret_cast<unsigned char *>(text.data()), text.size(), *t.inverse);
        // ASSERT stops at the first text that does not come back unchanged and reports its length.
        ASSERT_EQ(text, plain) << plain.size() << " bytes";
    }
}

TEST(ServerUpload, TheGamesUploadReadsBackAsTheResult)
{
    Tables t;
    // Clears any upload key set in the environment, so the run does not depend on the shell the
    // test starts from.
    unsetenv("TESSARY_UPLOAD_KEY");
    struct Case {
        HighScoreEntry entry;
        std::string name; // as the server keeps it, UTF-8
    } cases[] = {
        {gameentry("Ada", 41230, 1840, 272.75f, "2026-Dec-13 04:27"), "Ada"},
        {gameentry("", 0, 0, 0.0f, "1999-Feb-28 23:59"), ""},
        {gameentry("Zo\xeb \xc6sir", 4294967295u, 4294967295u, 3.4e38f, "2026-Jan-01 00:00"), "Zo\u00eb \u00c6sir"},
        {gameentry("1234567890123456789012345678901234567890123456789", 7, 0, 0.1f, "2024-Feb-29 12:05"),
         "1234567890123456789012345678901234567890123456789"},
    };
    // Cases cover the largest 32-bit score and smash (4294967295), a Latin-1 name expected back as
    // UTF-8, and a 49-byte name, one short of the 50-byte name refused below.
    for (const Case &c : cases) {
        std::string url = uploadurl(c.entry, "http://h/p");
        ScoreRecord r;
        // Everything after the '?' is the hex query. If there were no '?', find would return npos,
        // npos + 1 wraps to 0, and the whole url would be parsed.
        ASSERT_EQ(parseupload(url.substr(url.find('?') + 1), *t.inverse, &r), "") << c.name;
        EXPECT_EQ(r.name, c.name);
        EXPECT_EQ(r.score, c.entry.score);
        EXPECT_EQ(r.smash, c.entry.smash);
        // The upload carries the time as "%f", so to the microsecond.
        char time[64];
        std::snprintf(time, sizeof time, "%f", double(c.entry.time));
        // An exact comparison holds here because the expected value goes through the same "%f"
        // rounding to six decimals.
        EXPECT_EQ(r.time, std::strtod(time, nullptr));
        EXPECT_EQ(r.date, c.entry.date);
    }
}

TEST(ServerUpload, BadPlainTextsAreRefused)
{
    const std::string good = plaintext("Ada");
    const std::string bad[] = {
        "",
        good.substr(0, good.size() - 1),                                         // last zero missing
        good + field("Extra", "1"),                                              // a sixth field
        field("Name", "Ada") + field("Score", "1") + field("Smash", "0") + field("Time", "1.000000"), // no date
        field("Score", "1") + field("Name", "Ada") + field("Smash", "0") + field("Time", "1.000000") +
            field("Date", "2026-Dec-13 04:27"),                                  // reordered
        field("name", "Ada") + good.substr(9),                                   // label in another case
        plaintext(std::string(50, 'a')),                                         // 50-byte name
        plaintext("A\x01" "da"), plaintext("A\tda"), plaintext("Ada\x7f"), plaintext("Ada\x85"), plaintext("\x9f"),
        plaintext("Ada", "-5"), plaintext("Ada", "4294967296"), plaintext("Ada", "99999999999999999999"),
        plaintext("Ada", "012"), plaintext("Ada", "+12"), plaintext("Ada", ""), plaintext("Ada", "12a"),
        plaintext("Ada", "100", "101"),                                          // best smash above score
        plaintext("Ada", "100", "-1"),
        plaintext("Ada", "100", "5", "nan"), plaintext("Ada", "100", "5", "-nan"), plaintext("Ada", "100", "5", "inf"),
        plaintext("Ada", "100", "5", "-1.000000"), plaintext("Ada", "100", "5", "83.25"),
        plaintext("Ada", "100", "5", "1e5"), plaintext("Ada", "100", "5", "083.250000"),
        plaintext("Ada", "100", "5", std::string(40, '9') + ".000000"),          // beyond a float
        plaintext("Ada", "100", "5", "1.000000", ""), plaintext("Ada", "100", "5", "1.000000", "2026-Dex-13 04:27"),
        plaintext("Ada", "100", "5", "1.000000", "2026-Dec-32 04:27"),
        plaintext("Ada", "100", "5", "1.000000", "2026-Dec-13 24:00"),
        plaintext("Ada", "100", "5", "1.000000", "2026-Dec-13 04:27:00"),
        plaintext("Ada", "100", "5", "1.000000", "13 Dec 2026 04:27"),
        plaintext("Ada", "100", "5", "1.000000", "2026-Feb-31 04:27"),                // not a day of the month
        plaintext("Ada", "100", "5", "1.000000", "2026-Apr-31 04:27"),
        plaintext("Ada", "100", "5", "1.000000", "2025-Feb-29 04:27"),                // not a leap year
        plaintext("Ada", "100", "5", "1.000000", "2100-Feb-29 04:27"),
        plaintext("Ada", "100", "5", "1.000000", "9999-Dec-13 04:27"),                // no clock shows it yet
        plaintext("Ada", "100", "5", "1.000000", "1969-Dec-31 23:59"),
    };
    // Each text must get a non-empty error. PrintToString makes zero bytes and control bytes
    // readable in the failure message.
    for (const std::string &text : bad) {
        ScoreRecord r;
        EXPECT_NE(parseplaintext(text, &r), "") << testing::PrintToString(text);
    }
    ScoreRecord r;
    // The good text must still be accepted, so the refusals above cannot come from a parser that
    // refuses everything.
    EXPECT_EQ(parseplaintext(good, &r), "");
}

TEST(ServerUpload, BadQueriesAreRefused)
{
    Tables t;
    // The hex of the valid plain text. upper differs only in letter case, and both forms must be
    // accepted.
    std::string good = hexupload(plaintext("Ada"));
    std::string upper = good;
    for (char &c : upper)
        c = char(std::toupper(c));
    // The refusals are: empty, one digit, an odd length, one byte short, non-hex digits, a "0x"
    // prefix, text enciphered with another key, and two digits more than uploadmaxhex.
    const std::string bad[] = {
        "", "a", good.substr(1), good.substr(0, good.size() - 2), good + "zz", "0x" + good.substr(2),
        hexupload(plaintext("Ada"), "another key"), std::string(uploadmaxhex + 2, 'a'),
    };
    for (const std::string &hex : bad) {
        ScoreRecord r;
        EXPECT_NE(parseupload(hex, *t.inverse, &r), "") << hex.substr(0, 40);
    }
    ScoreRecord r;
    EXPECT_EQ(parseupload(good, *t.inverse, &r), "");
    EXPECT_EQ(parseupload(upper, *t.inverse, &r), "");
}

} // namespace

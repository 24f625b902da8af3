// HTML character references, as the leaderboard page and the gallery write them, and hex digits.
#include "util/escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The quote and apostrophe are escaped as well, an existing reference is escaped again ("&amp;"
// becomes "&amp;amp;"), and bytes above 127 and an embedded NUL pass unchanged, which is why that
// row uses the length-taking string constructor.
TEST(Escape, HtmlLeavesNoMarkupCharacter)
{
    struct Case {
        std::string text, escaped;
    } cases[] = {
        {"a<b>&\"'", "a&lt;b&gt;&amp;&quot;&#39;"},
        {"Robert'); DROP TABLE results;--", "Robert&#39;); DROP TABLE results;--"},
        {"&amp;", "&amp;amp;"},
        {"plain \xD7 text", "plain \xD7 text"},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(htmlescape(c.text), c.escaped) << c.text;
}

TEST(Escape, HexDigitsInEitherCase)
{
    const std::string digits = "0123456789abcdef", upper = "ABCDEF";
    for (int c = 0; c < 256; c++) {
        size_t at = digits.find((char)c), up = upper.find((char)c);
        // The expected value is the position in the lowercase digits, else 10 plus the position in
        // "ABCDEF", else -1; for example 'C' gives 12.
        int want = at != std::string::npos ? (int)at : up != std::string::npos ? 10 + (int)up : -1;
        EXPECT_EQ(hexdigit((char)c), want) << c;
    }
}

} // namespace

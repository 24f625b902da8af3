// Drawing and measuring text: advances, line breaks, wrapping, control sequences and clipping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/display.h"
#include "gfx/blend.h"
#include "text/font.h"
#include "text/text.h"

namespace {

constexpr int W = 100, H = 40;

class Draw : public ::testing::Test {
protected:
    static inline std::vector<unsigned char> bank;
    static inline FontRecord *base = nullptr;

    // Every glyph a solid white 3 x 4 block, except 'C' (15 wide: letter spacing 2) and glyph 300 (9 wide).
    static void SetUpTestSuite()
    {
        bank.assign((size_t)W * H * 3, 0);
        screenwidth = W;
        screenheight = H;
        colourmode = 3;
        shadpixels = bank.data();
        shadpitch = W * 3;
        setblendroutines();
        std::vector<unsigned char> bytes;
        for (int i = 0; i < glyphcount; i++) {
            int w = i == 'C' ? 15 : i == 300 ? 9 : 3;
            bytes.push_back((unsigned char)w);
            bytes.push_back(4);
            bytes.insert(bytes.end(), (size_t)w * 4, 39);
        }
        base = buildfont(bytes.data(), bytes.size(), "drawbase");
    }
    void SetUp() override
    {
        makecurrentfont(base);
        lastfontspec = base->spec;
        std::fill(bank.begin(), bank.end(), 0);
    }
    static uint32_t at(int x, int y)
    {
        const unsigned char *p = &bank[(size_t)y * shadpitch + (size_t)x * 3];
        return (uint32_t)p[2] << 16 | p[1] << 8 | p[0];
    }
    // Columns of row y that are lit, as a string of '#' and '.'.
    static std::string row(int y, int x0 = 0, int x1 = W)
    {
        std::string s;
        for (int x = x0; x < x1; x++)
            s += at(x, y) ? '#' : '.';
        return s;
    }
    static std::vector<unsigned char> snapshot() { return bank; }
};

// Text with embedded zero bytes (control-sequence payloads), with its terminator.
std::string bytes(std::initializer_list<int> b)
{
    std::string s;
    for (int c : b)
        s += (char)c;
    return s;
}

} // namespace

TEST_F(Draw, Widths)
{
    ASSERT_EQ(cellwidth, 16);
    struct Case {
        std::string text;
        int width;
    } cases[] = {
        {"", 0},
        {"a", 5}, // advance 3 plus letter spacing 2
        {"ab", 10},
        {"ab\ncdef", 10},
        {"C", 17},
        {bytes({2, 1, 44}) + "a", 5},             // glyph references add nothing
        {std::string("a") + bytes({5, 0, 0, 0, 255, 0}) + "a", 10}, // nor do style sequences, zero bytes and all
        {bytes({3, 'x', 'x', 'x'}) + "a", 5},
        {std::string("a") + bytes({7}), 5},                    // a sequence cut off by the end stops there
    };
    for (const Case &c : cases)
        EXPECT_EQ(textwidth(c.text.c_str()), c.width) << c.text;
}

TEST_F(Draw, SecondStringContinuesTheFirst)
{
    drawtext(10, 5, 0, "abcd", 0xFFFFFF);
    std::vector<unsigned char> whole = snapshot();
    std::fill(bank.begin(), bank.end(), 0);
    drawtext(10, 5, 0, "ab", 0xFFFFFF);
    drawtext(10 + textwidth("ab"), 5, 0, "cd", 0xFFFFFF);
    EXPECT_EQ(bank, whole);
    EXPECT_EQ(row(5, 10, 30), "###..###..###..###..");
}

TEST_F(Draw, LineBreaksAndWrapping)
{
    struct Case {
        const char *what;
        std::string text;
        int wrap;
        std::string line0, line1; // rows 0 and 5 (the next line starts fontheight + 1 lower)
    } cases[] = {
        {"line break", "aa\na", 0, "###..###............", "###................."},
        {"reference to glyph 10", std::string("a") + bytes({2, 0, 10}) + "a", 0, "###.................", "###................."},
        {"fits exactly", "aa aa", 20, "###..###..     ###..###.", ""},
        {"one pixel over", "aa aa", 19, "###..###............", "###..###............"},
        {"long word on its own line", "a aaaaa", 12, "###.................", "###..###..###..###..###."},
    };
    for (const Case &c : cases) {
        std::fill(bank.begin(), bank.end(), 0);
        drawtext(0, 0, c.wrap, c.text.c_str(), 0xFFFFFF);
        std::string expect0 = c.line0, expect1 = c.line1.empty() ? std::string(20, '.') : c.line1;
        for (char &ch : expect0)
            if (ch == ' ')
                ch = '.';
        EXPECT_EQ(row(0, 0, (int)expect0.size()), expect0) << c.what;
        EXPECT_EQ(row(5, 0, (int)expect1.size()), expect1) << c.what;
    }
}

TEST_F(Draw, StyleSequences)
{
    // Colour: red from the second glyph on.
    std::string colour = std::string("a") + bytes({5, 0, 0, 0, 255, 0}) + "a";
    drawtext(0, 0, 0, colour.c_str(), 0xFFFFFF);
    EXPECT_EQ(at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(at(5, 0), 0xFF0101u); // the blit blends a zero source too, lifting 0 to 1

    // Pen x.
    std::fill(bank.begin(), bank.end(), 0);
    std::string pen = std::string("a") + bytes({5, 1, 50, 0, 0, 0}) + "a";
    drawtext(0, 0, 0, pen.c_str(), 0xFFFFFF);
    EXPECT_EQ(row(0, 0, 56), "###" + std::string(47, '.') + "###...");

    // Scale twice from here on, then back to the font of the start of the call.
    std::fill(bank.begin(), bank.end(), 0);
    std::string scaled = std::string("a") + bytes({5, 2, 0, 2, 0, 0}) + "aa";
    drawtext(0, 0, 0, scaled.c_str(), 0xFFFFFF);
    EXPECT_EQ(row(0, 0, 24), "###..######..######.....");
    EXPECT_EQ(row(7, 0, 24), ".....######..######.....");
    EXPECT_EQ(currentfont, base);
    EXPECT_TRUE(samefontspec(lastfontspec, base->spec));
    EXPECT_EQ(fontheight, 4);
}

TEST_F(Draw, ReferencesAdvanceThePen)
{
    std::string text = bytes({2, 1, 44}) + "a";
    drawtext(0, 0, 0, text.c_str(), 0xFFFFFF);
    EXPECT_EQ(row(0, 0, 16), "#########..###..");
    // Glyph indices stop at 511: a reference past them ends the text.
    std::fill(bank.begin(), bank.end(), 0);
    std::string past = std::string("a") + bytes({2, 2, 0}) + "a";
    drawtext(0, 0, 0, past.c_str(), 0xFFFFFF);
    EXPECT_EQ(row(0, 0, 16), "###.............");
}

TEST_F(Draw, ClippingAtEveryEdge)
{
    struct Case {
        int x, y;
        int lit; // pixels that must change
    } cases[] = {
        {W - 2, 0, 2 * 4},  // right edge: two columns show
        {-1, 0, 2 * 4},     // left edge
        {0, -3, 3 * 1},     // top edge: one row shows
        {0, H - 1, 3 * 1},  // bottom edge
        {W, 0, 0},          // wholly outside
        {-5, 0, 0},
        {0, H, 0},
        {0, -4, 0},
    };
    for (const Case &c : cases) {
        std::fill(bank.begin(), bank.end(), 0);
        drawtext(c.x, c.y, 0, "a", 0xFFFFFF);
        int lit = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++)
                lit += at(x, y) != 0;
        EXPECT_EQ(lit, c.lit) << c.x << "," << c.y;
    }
    // A pen moved to the end of the coordinate range goes on without wrapping round onto the screen.
    std::fill(bank.begin(), bank.end(), 0);
    std::string far = bytes({5, 1, 0xF0, 0xFF, 0xFF, 0x7F}) + "aaaa";
    drawtext(0, 0, 0, far.c_str(), 0xFFFFFF);
    EXPECT_EQ(bank, std::vector<unsigned char>(bank.size(), 0));
}

TEST_F(Draw, NullTextDrawsAMarker)
{
    drawtext(0, 0, 0, nullptr, 0xFFFFFF);
    std::vector<unsigned char> null = snapshot();
    std::fill(bank.begin(), bank.end(), 0);
    drawtext(0, 0, 0, "NULL?", 0xFFFFFF);
    EXPECT_EQ(bank, null);
    EXPECT_NE(row(0, 0, 5), ".....");
}

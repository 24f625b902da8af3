// The glyph file and font records: colour table, reading files whole, short or damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/display.h"
#include "text/font.h"
#include "text/text.h"

namespace {

// Points the display globals at a zeroed buffer of w x h x mode bytes, with a pitch of w x mode
// bytes per row; the globals keep pointing into pixels, so the Screen must outlive every call that
// uses them.
struct Screen {
    std::vector<unsigned char> pixels;
    Screen(int w, int h, int mode)
    {
        pixels.assign((size_t)w * h * mode, 0);
        screenwidth = w;
        screenheight = h;
        colourmode = mode;
        shadpixels = pixels.data();
        shadpitch = w * mode;
    }
};

// Pixel k starts at byte 2 + 3k, after the width and height bytes, so pixel 1 is bytes 5 to 7 of
// the glyph.
std::vector<unsigned char> pixelbytes(const unsigned char *glyph, int k)
{
    return {glyph[2 + 3 * k], glyph[3 + 3 * k], glyph[4 + 3 * k]};
}

// The tests expect this form for each glyph the file does not supply: 1 wide, 1 tall, with pixel
// bytes 0, 0, 0x80.
bool isplaceholder(const unsigned char *g)
{
    return g[0] == 1 && g[1] == 1 && g[2] == 0 && g[3] == 0 && g[4] == 0x80;
}

class FontFile : public ::testing::Test {
protected:
    // Members are built with the fixture, before SetUp runs, so the display globals already point
    // at this buffer when initfonts is called.
    Screen screen{64, 32, 4};
    void SetUp() override { initfonts(); }
};

} // namespace

TEST_F(FontFile, ColourTableGivesTheFixedPixelBytes)
{
    struct Case {
        int v;
        unsigned char b0, b1, b2;
    } cases[] = {
        {0, 0, 0, 0},        {1, 0, 0, 127},       {4, 127, 0, 0},     {7, 127, 127, 127},
        {8, 63, 63, 63},     {9, 0, 0, 255},       {15, 255, 255, 255}, {16, 0, 0, 0},
        {27, 122, 122, 122}, {39, 255, 255, 255},  {40, 0, 0, 0},      {41, 51, 0, 0},
        {46, 0, 51, 0},      {76, 0, 0, 51},       {255 - 1, 204, 255, 255},
    };
    for (const Case &c : cases) {
        unsigned char out[3];
        filepixel(c.v, out);
        EXPECT_EQ(std::vector<unsigned char>(out, out + 3), (std::vector<unsigned char>{c.b0, c.b1, c.b2}))
            << "file pixel " << c.v;
    }
    // File value 255 is checked apart from the table cases; the next test expects the same three
    // bytes where a glyph record stores 255.
    unsigned char key[3];
    filepixel(255, key);
    EXPECT_EQ(std::vector<unsigned char>(key, key + 3), (std::vector<unsigned char>{0x56, 0x34, 0x12}));
}

TEST_F(FontFile, OneRecordGivesThatGlyphAndPlaceholders)
{
    // The record is width 3, height 2, then 3 x 2 = 6 file values row by row, so pixels 0, 1 and 2
    // come from the values 255, 39 and 16.
    const unsigned char bytes[] = {3, 2, 255, 39, 16, 27, 255, 39};
    FontRecord *f = buildfont(bytes, sizeof bytes, "one record");
    ASSERT_EQ(f->glyphs[0][0], 3);
    ASSERT_EQ(f->glyphs[0][1], 2);
    EXPECT_EQ(pixelbytes(f->glyphs[0], 0), (std::vector<unsigned char>{0x56, 0x34, 0x12}));
    EXPECT_EQ(pixelbytes(f->glyphs[0], 1), (std::vector<unsigned char>{255, 255, 255}));
    EXPECT_EQ(pixelbytes(f->glyphs[0], 2), (std::vector<unsigned char>{0, 0, 0}));
    // The file holds only glyph 0, so every index from 1 to glyphcount - 1 must be filled with the
    // placeholder.
    for (int i = 1; i < glyphcount; i++)
        EXPECT_TRUE(isplaceholder(f->glyphs[i])) << i;
    EXPECT_EQ(f->maxwidth, 3);
    EXPECT_EQ(f->maxheight, 2);
    EXPECT_EQ(f->cellwidth, 2); // the placeholder 'C' is one pixel wide
    // The spec of a font built from a file refers to the font itself, and its progress equals
    // glyphcount, marking it complete.
    EXPECT_EQ(f->spec.font, f);
    EXPECT_EQ(f->spec.progress, glyphcount);
}

TEST_F(FontFile, ShortAndDamagedFilesNeverReadPastTheirBytes)
{
    // Each file is copied into a block of exactly its size, so a read past it shows under the sanitizers.
    struct Case {
        const char *what;
        std::vector<unsigned char> bytes;
        int records; // glyphs read as stored; the rest must be placeholders
    } cases[] = {
        {"lone width byte", {5}, 0},
        {"sizes but no pixels", {2, 2}, 0},
        {"pixels cut short", {2, 2, 39, 39, 39}, 0},
        {"second record cut short", {1, 1, 39, 4, 4, 39}, 1},
        {"record then lone byte", {1, 1, 39, 7}, 1},
        {"empty glyph then cut", {0, 9, 3, 3, 39}, 1},
        {"widest glyph cut short", {255, 255, 39, 39}, 0},
    };
    // For {1, 1, 39, 4, 4, 39}, the first record needs 2 + 1 bytes and is read. The second claims
    // 4 x 4 = 16 pixels with one byte left, so glyph 1 onward stay placeholders. For {0, 9, 3, 3,
    // 39}, the 0-wide record needs no pixels and counts as read.
    for (const Case &c : cases) {
        std::vector<unsigned char> exact(c.bytes);
        exact.shrink_to_fit();
        FontRecord *f = buildfont(exact.data(), exact.size(), c.what);
        for (int i = 0; i < glyphcount; i++)
            EXPECT_EQ(isplaceholder(f->glyphs[i]), i >= c.records) << c.what << ", glyph " << i;
    }
}

TEST_F(FontFile, ZeroWidthRecordIsAnEmptyGlyph)
{
    // The 0 x 5 record has no pixel bytes, so the next record begins at the third byte as 2 x 1
    // with two pixels; its height of 5 still sets maxheight.
    const unsigned char bytes[] = {0, 5, 2, 1, 39, 39};
    FontRecord *f = buildfont(bytes, sizeof bytes, "zero width");
    EXPECT_EQ(f->glyphs[0][0], 0);
    EXPECT_EQ(f->glyphs[0][1], 5);
    EXPECT_EQ(f->glyphs[1][0], 2);
    EXPECT_EQ(f->maxheight, 5);
}

TEST_F(FontFile, CellWidthFollowsTheLetterC)
{
    std::vector<unsigned char> bytes;
    // 68 records cover indices 0 to 67, which include 'C' at 67; glyphs from 68 on are 1-wide
    // placeholders.
    for (int i = 0; i < 68; i++) {
        int w = i == 'C' ? 7 : 2;
        bytes.push_back((unsigned char)w);
        bytes.push_back(1);
        bytes.insert(bytes.end(), (size_t)w, 39);
    }
    FontRecord *f = buildfont(bytes.data(), bytes.size(), "wide C");
    // cellwidth is the width of 'C' plus one: 7 + 1 here, 1 + 1 with a placeholder 'C', 15 + 1 in
    // the drawing tests.
    EXPECT_EQ(f->cellwidth, 8);
    EXPECT_EQ(f->maxwidth, 7);
}

TEST_F(FontFile, CloneIsIndependent)
{
    const unsigned char bytes[] = {1, 1, 39};
    FontRecord *f = buildfont(bytes, sizeof bytes, "source");
    uint32_t before = fontcount();
    FontRecord *c = clonefont(f);
    EXPECT_EQ(fontcount(), before + 1);
    EXPECT_STREQ(c->name, "source");
    EXPECT_EQ(c->spec.font, f);
    // Byte 2 is the first pixel byte, which file value 39 set to 255 in the source; writing the
    // clone's byte must leave the source's glyph as it was.
    c->glyphs[0][2] = 7;
    EXPECT_EQ(f->glyphs[0][2], 255);
    renamefont(c, "copy");
    EXPECT_STREQ(c->name, "copy");
    EXPECT_STREQ(f->name, "source");
}

TEST_F(FontFile, MissingFileGivesAPlaceholderFont)
{
    uint32_t before = fontcount();
    // loadfont returns 0 for a file it cannot open, yet it still appends a font under the given
    // name at index before.
    EXPECT_EQ(loadfont("/nonexistent/font.dat", "missing"), 0);
    ASSERT_EQ(fontcount(), before + 1);
    FontRecord *f = fontat(before);
    EXPECT_STREQ(f->name, "missing");
    EXPECT_EQ(f->maxwidth, 1);
    EXPECT_EQ(f->maxheight, 1);
    EXPECT_EQ(f->cellwidth, 2);
    EXPECT_TRUE(isplaceholder(f->glyphs['A']));
}

TEST_F(FontFile, OurFontFileFillsItsCells)
{
    uint32_t before = fontcount();
    // loadfont returns 1 when the file was read; the path is built from the TESSARY_BUILD_DIR
    // macro.
    ASSERT_EQ(loadfont(TESSARY_BUILD_DIR "/font.dat", "shipped"), 1);
    FontRecord *f = fontat(before);
    EXPECT_EQ(f->maxheight, 18);
    // Each of codes 33 to 126 must have height 18 and a nonzero width; glyph 10 must be 0 wide.
    for (int c = 33; c < 127; c++) {
        EXPECT_EQ(f->glyphs[c][1], 18) << c;
        EXPECT_GT(f->glyphs[c][0], 0) << c;
    }
    EXPECT_GT(f->glyphs[' '][0], 2);
    EXPECT_EQ(f->glyphs[10][0], 0);
}

TEST_F(FontFile, MakeCurrentPublishesTheMetrics)
{
    // A 4 x 6 record needs 24 file values, and exactly 24 follow the two size bytes.
    const unsigned char bytes[] = {4, 6, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39,
                                   39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39};
    FontRecord *f = buildfont(bytes, sizeof bytes, "published");
    makecurrentfont(f);
    EXPECT_EQ(currentfont, f);
    EXPECT_EQ(fontheight, 6);
    // cellwidth is 2 because 'C' is a 1-wide placeholder in this one-record font.
    EXPECT_EQ(cellwidth, 2);
    EXPECT_TRUE(samefontspec(lastfontspec, f->spec));
}

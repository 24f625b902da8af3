// Rendering derived fonts: resampling, emboldening, slanting, trimming and the resumable job.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "gfx/display.h"
#include "text/font.h"

namespace {

// One glyph record of the file: w x h pixels given as file values (39 white, 255 transparent).
void addrecord(std::vector<unsigned char> &bytes, int w, int h, const std::vector<unsigned char> &pixels)
{
    bytes.push_back((unsigned char)w);
    bytes.push_back((unsigned char)h);
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
}

std::vector<unsigned char> solid(int w, int h) { return std::vector<unsigned char>((size_t)w * h, 39); }

// Grey byte of pixel (x, y), or -1 where transparent.
int pixel(const unsigned char *g, int x, int y)
{
    const unsigned char *p = g + 2 + 3 * (y * g[0] + x);
    if (p[0] == 0x56 && p[1] == 0x34 && p[2] == 0x12)
        return -1;
    return p[0];
}

class Render : public ::testing::Test {
protected:
    static inline std::vector<unsigned char> screen;
    static void SetUpTestSuite()
    {
        screen.assign(16 * 16 * 4, 0);
        screenwidth = screenheight = 16;
        colourmode = 4;
        shadpixels = screen.data();
        shadpitch = 16 * 4;
        initfonts();
    }

    // A font whose glyphs are all given by one record, except those listed in special.
    FontRecord *font(int w, int h, const std::vector<unsigned char> &pixels,
                     std::initializer_list<std::pair<int, std::vector<unsigned char>>> special = {})
    {
        std::vector<unsigned char> bytes;
        for (int i = 0; i < glyphcount; i++) {
            bool done = false;
            for (const auto &s : special)
                if (s.first == i) {
                    addrecord(bytes, (int)s.second[0], (int)s.second[1],
                              std::vector<unsigned char>(s.second.begin() + 2, s.second.end()));
                    done = true;
                }
            if (!done)
                addrecord(bytes, w, h, pixels);
        }
        return buildfont(bytes.data(), bytes.size(), "render test");
    }

    // A derived copy of base for trying the glyph steps by hand; marked complete so that
    // renderfonts leaves it alone unless progress is set back.
    FontRecord *derived(FontRecord *base, float width, float height, float boldness = 0, float skew = 0)
    {
        FontRecord *r = clonefont(base);
        r->spec = FontSpec{base, width, height, skew, boldness, glyphcount, 0};
        return r;
    }
};

} // namespace

TEST_F(Render, SizesAfterResampling)
{
    FontRecord *base = font(4, 6, solid(4, 6), {{'A', {8, 8, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39,
                                                       39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39,
                                                       39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39,
                                                       39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39,
                                                       39, 39}}});
    struct Case {
        int glyph;
        float sx, sy;
        int w, h; // before trimming: size times factor, plus one
    } cases[] = {
        {'B', 2, 2, 9, 13},
        {'B', 1, 1, 5, 7},
        {'A', 0.5f, 0.5f, 5, 5},
        {'B', 2, 0.5f, 10, 4},  // enlarged across first (9 x 7), then reduced (width 9 gains one)
        {'B', 0.5f, 2, 3, 14},  // enlarged down first (5 x 13), then reduced
        {'B', 3.5f, 1, 15, 7},
    };
    for (const Case &c : cases) {
        FontRecord *r = derived(base, c.sx, c.sy);
        glyphcopy(base, c.glyph, r);
        glyphscale(r, c.glyph, c.sx, c.sy);
        EXPECT_EQ(r->glyphs[c.glyph][0], c.w) << c.sx << " x " << c.sy;
        EXPECT_EQ(r->glyphs[c.glyph][1], c.h) << c.sx << " x " << c.sy;
    }
    // Doubled and trimmed: twice the size, the empty right column and bottom row gone, top kept.
    FontRecord *r = derived(base, 2, 2);
    glyphcopy(base, 'B', r);
    glyphscale(r, 'B', 2, 2);
    glyphtrim(r, 'B', 0.25f);
    EXPECT_EQ(r->glyphs['B'][0], 8);
    EXPECT_EQ(r->glyphs['B'][1], 12);
    EXPECT_EQ(pixel(r->glyphs['B'], 3, 0), 255);
    // A reduced solid block has a full-white brightest pixel.
    FontRecord *half = derived(base, 0.5f, 0.5f);
    glyphcopy(base, 'A', half);
    glyphscale(half, 'A', 0.5f, 0.5f);
    EXPECT_EQ(pixel(half->glyphs['A'], 1, 1), 255);
}

TEST_F(Render, ReducedDigitsAreLighter)
{
    // A soft shape: one bright pixel in a dim surround, so the reduction produces middle greys.
    std::vector<unsigned char> shape = {20, 24, 20, 24, 39, 24, 20, 24, 20};
    FontRecord *base = font(3, 3, shape);
    FontRecord *r = derived(base, 0.6f, 0.6f);
    for (int g : {(int)'5', (int)'A', 300, 400}) {
        glyphcopy(base, g, r);
        glyphscale(r, g, 0.6f, 0.6f);
    }
    const unsigned char *digit = r->glyphs['5'], *letter = r->glyphs['A'];
    ASSERT_EQ(digit[0], letter[0]);
    ASSERT_EQ(digit[1], letter[1]);
    int brightestdigit = 0, brightestletter = 0;
    bool lighter = false;
    for (int y = 0; y < digit[1]; y++)
        for (int x = 0; x < digit[0]; x++) {
            EXPECT_GE(pixel(digit, x, y), pixel(letter, x, y));
            lighter |= pixel(digit, x, y) > pixel(letter, x, y);
            brightestdigit = std::max(brightestdigit, pixel(digit, x, y));
            brightestletter = std::max(brightestletter, pixel(letter, x, y));
        }
    EXPECT_TRUE(lighter);
    EXPECT_EQ(brightestdigit, 255);
    EXPECT_EQ(brightestletter, 255);
    // The upper glyph bank up to 383 is lightened like the digits; beyond it, like letters.
    EXPECT_EQ(std::memcmp(r->glyphs[300], digit, glyphbytes(digit)), 0);
    EXPECT_EQ(std::memcmp(r->glyphs[400], letter, glyphbytes(letter)), 0);
}

TEST_F(Render, BoldnessThickensAndThins)
{
    // Maximum width 20, so boldness 0.05 gives t = 0.5: one more column, kernel (1, 1).
    FontRecord *base = font(3, 1, {255, 39, 255}, {{'W', {20, 1, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39, 39,
                                                          39, 39, 39, 39, 39, 39, 39}},
                                                   {'I', {4, 1, 39, 39, 39, 39}}});
    FontRecord *r = derived(base, 1, 1, 0.05f);
    glyphcopy(base, 'x', r);
    glyphbold(r, 'x', 0.05f);
    ASSERT_EQ(r->glyphs['x'][0], 4);
    std::vector<int> row;
    for (int x = 0; x < 4; x++)
        row.push_back(pixel(r->glyphs['x'], x, 0));
    EXPECT_EQ(row, (std::vector<int>{0, 255, 255, 0}));

    // Negative boldness thins: a solid row of four loses a column and stays solid.
    glyphcopy(base, 'I', r);
    glyphbold(r, 'I', -0.05f);
    ASSERT_EQ(r->glyphs['I'][0], 3);
    for (int x = 0; x < 3; x++)
        EXPECT_EQ(pixel(r->glyphs['I'], x, 0), 255) << x;
}

TEST_F(Render, SkewLeansTheTopRight)
{
    FontRecord *base = font(1, 5, solid(1, 5));
    FontRecord *r = derived(base, 1, 1, 0, 1);
    glyphcopy(base, 'l', r);
    glyphskew(r, 'l', 1.0f);
    const unsigned char *g = r->glyphs['l'];
    ASSERT_EQ(g[0], 5); // 1 + floor(4 * 1 + 0.75)
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 5; x++)
            EXPECT_EQ(pixel(g, x, y), x == 4 - y ? 255 : 0) << x << "," << y;
    // Leaning the other way shifts the bottom instead.
    glyphcopy(base, 'l', r);
    glyphskew(r, 'l', -1.0f);
    EXPECT_EQ(pixel(r->glyphs['l'], 0, 0), 255);
    EXPECT_EQ(pixel(r->glyphs['l'], 4, 4), 255);
}

TEST_F(Render, BlankGlyphsStayBlankAndKeepTheirSize)
{
    FontRecord *base = font(5, 3, std::vector<unsigned char>(15, 255));
    FontRecord *r = derived(base, 1, 1);
    glyphcopy(base, ' ', r);
    glyphtrim(r, ' ', 0.25f);
    ASSERT_EQ(r->glyphs[' '][0], 5);
    ASSERT_EQ(r->glyphs[' '][1], 3);
    for (int k = 0; k < 15; k++)
        EXPECT_EQ(pixel(r->glyphs[' '], k % 5, k / 5), -1);
}

TEST_F(Render, SizesAreClampedToBytes)
{
    FontRecord *base = font(200, 2, solid(200, 2));
    FontRecord *r = derived(base, 2, 2, 1, 3);
    glyphcopy(base, 'M', r);
    glyphscale(r, 'M', 2, 2);
    EXPECT_EQ(r->glyphs['M'][0], 255);
    EXPECT_EQ(r->glyphs['M'][1], 5);
    glyphbold(r, 'M', 1.0f);
    EXPECT_EQ(r->glyphs['M'][0], 255);
    glyphskew(r, 'M', 300.0f);
    EXPECT_EQ(r->glyphs['M'][0], 255);
    glyphtrim(r, 'M', 0.25f);
    EXPECT_LE(r->glyphs['M'][0], 255);
}

TEST_F(Render, RenderFontsCompletesAndThenIdles)
{
    FontRecord *base = font(4, 6, solid(4, 6));
    FontRecord *r = derived(base, 2, 2, 0.05f, 0.2f);
    r->spec.progress = 0;
    renderfonts();
    EXPECT_EQ(r->spec.progress, glyphcount);
    EXPECT_EQ(r->spec.phase, 0);
    for (int g = 0; g < glyphcount; g++)
        EXPECT_EQ(r->glyphs[g][1], 12) << g; // every glyph visited once: 6 x 2, trimmed at the bottom
    EXPECT_EQ(r->maxheight, 12);

    std::vector<unsigned char *> before;
    for (uint32_t i = 0; i < fontcount(); i++)
        before.insert(before.end(), fontat(i)->glyphs, fontat(i)->glyphs + glyphcount);
    uint32_t cursor = rendercursor;
    renderfonts();
    std::vector<unsigned char *> after;
    for (uint32_t i = 0; i < fontcount(); i++)
        after.insert(after.end(), fontat(i)->glyphs, fontat(i)->glyphs + glyphcount);
    EXPECT_EQ(before, after);
    EXPECT_EQ(rendercursor, cursor % fontcount());
}

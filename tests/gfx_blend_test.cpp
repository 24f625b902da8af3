// Screen blending: the per-layout pixel routine, the clipped plot and the glyph blit.
#include "gfx/display.h"
#include "gfx/blend.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A small screen of either layout, every byte starting at fill.
struct Screen {
    std::vector<unsigned char> pixels;
    int32_t pitch;
    int32_t pitchof() const { return pitch; }
    Screen(int32_t bytes, int32_t w, int32_t h, unsigned char fill, int32_t pad = 0)
    {
        colourmode = bytes;
        screenwidth = w;
        screenheight = h;
        shadpitch = pitch = w * bytes + pad;
        pixels.assign(size_t(shadpitch) * size_t(h), fill);
        shadpixels = pixels.data();
        setblendroutines();
    }
    uint32_t at(int32_t x, int32_t y) const
    {
        const unsigned char *p = &pixels[size_t(y) * size_t(shadpitch) + size_t(x) * size_t(colourmode)];
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
};

// A one-row glyph image of the given grey values (blue = green = red).
std::vector<unsigned char> greyglyph(std::vector<unsigned char> greys)
{
    std::vector<unsigned char> g{static_cast<unsigned char>(greys.size()), 1};
    for (unsigned char v : greys)
        g.insert(g.end(), {v, v, v});
    return g;
}

TEST(Blend, OneChannelFollowsTheScreenRule)
{
    struct Row {
        unsigned char d;
        uint32_t s;
        unsigned char out;
    } rows[] = {{0, 0, 1}, {0, 255, 255}, {255, 0, 255}, {128, 128, 192}, {17, 128, 137}, {200, 1, 201}, {1, 254, 255}};
    for (int bytes : {3, 4})
        for (const Row &r : rows) {
            Screen s(bytes, 4, 2, r.d);
            screenpixel(1, 1, r.s | r.s << 8 | r.s << 16);
            EXPECT_EQ(s.at(1, 1), uint32_t(r.out) * 0x010101u) << int(r.d) << " " << r.s;
            EXPECT_EQ(s.at(0, 1), uint32_t(r.d) * 0x010101u);
            if (bytes == 4) {
                EXPECT_EQ(s.pixels[size_t(s.pitchof()) + 7], r.d); // fourth byte of (1, 1)
            }
        }
}

TEST(Blend, PlotSkipsZeroAndTheOffScreen)
{
    Screen s(4, 5, 3, 0x40);
    std::vector<unsigned char> before = s.pixels;
    screenplot(2, 1, 0);
    screenplot(5, 1, 0xFFFFFF);
    screenplot(-1, 1, 0xFFFFFF);
    screenplot(2, -1, 0xFFFFFF);
    screenplot(2, 3, 0xFFFFFF);
    EXPECT_EQ(s.pixels, before);
    screenplot(4, 2, 0x0000FF);
    EXPECT_EQ(s.at(4, 2), 0x4141FFu); // a source channel of 0 still lifts the pixel one level
}

TEST(Blend, GlyphsAreTintedAndBlended)
{
    for (int bytes : {3, 4}) {
        // White over black gives the glyph's greys back to within one level.
        Screen s(bytes, 8, 2, 0, 3);
        std::vector<unsigned char> g = greyglyph({255, 128, 16, 0});
        blitglyph(1, 0, g.data(), 0xFFFFFF);
        EXPECT_EQ(s.at(1, 0), 0xFFFFFFu);
        EXPECT_EQ(s.at(2, 0) & 0xFF, 128u);
        EXPECT_EQ(s.at(3, 0) & 0xFF, 16u);
        EXPECT_EQ(s.at(4, 0), 0x010101u); // a source of 0 still rises one level
        EXPECT_EQ(s.at(0, 0), 0u);
        EXPECT_EQ(s.at(5, 0), 0u);
        for (int32_t b = 8 * bytes; b < s.pitchof(); b++)
            EXPECT_EQ(s.pixels[size_t(b)], 0) << "row end";
        if (bytes == 4) {
            for (int32_t x = 0; x < 8; x++)
                EXPECT_EQ(s.pixels[size_t(x) * 4 + 3], 0) << "fourth byte " << x;
        }
    }
    // Any colour over white stays white; the tint scales each channel on its own.
    Screen white(3, 4, 1, 255);
    std::vector<unsigned char> g = greyglyph({200, 200});
    blitglyph(0, 0, g.data(), 0x3366CC);
    EXPECT_EQ(white.at(0, 0), 0xFFFFFFu);
    Screen black(3, 4, 1, 0);
    blitglyph(0, 0, g.data(), 0x804020);
    uint32_t r = (0x80 * 200) >> 8, gr = (0x40 * 200) >> 8, b = (0x20 * 200) >> 8;
    auto screen0 = [](uint32_t s) { return 255 - ((255 * (255 - s)) >> 8); };
    EXPECT_EQ(black.at(1, 0), screen0(r) << 16 | screen0(gr) << 8 | screen0(b));
}

TEST(Blend, GlyphsSkipTheKeyAndStopAtTheRightEdge)
{
    Screen s(4, 4, 2, 0x20);
    std::vector<unsigned char> g{3, 1, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    blitglyph(2, 1, g.data(), 0xFFFFFF);
    EXPECT_EQ(s.at(2, 1), 0x202020u); // the key colour is see-through
    EXPECT_EQ(s.at(3, 1), 0xFFFFFFu);
    // The third column would be at x = 4, past the right edge: not drawn (the vector would overflow).
    EXPECT_EQ(s.at(1, 1), 0x202020u);
}

} // namespace

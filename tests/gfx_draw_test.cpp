// The drawing routines' clipping, in both pixel layouts and with rows wider than their pixels.
#include "gfx/display.h"
#include "gfx/draw.h"
#include "gfx/input.h"
#include "gfx/present.h"
#include "platform/headless.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// A small screen keeps the pixel-by-pixel check of every case cheap.
constexpr int32_t W = 48, H = 32;
// With 0x11 in every byte, an unchanged pixel reads 0x111111, and any stray write to a fourth byte
// or to row padding shows up.
constexpr unsigned char untouched = 0x11; // every byte of the bank before a case draws
constexpr uint32_t ink = 0xC0FFEE;

using Points = std::set<std::pair<int32_t, int32_t>>;

// The corners are included, so rect(0, 0, 4, 0) is the five pixels x = 0 to 4 of row 0.
Points rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) // inclusive corners
{
    Points p;
    for (int32_t y = y0; y <= y1; y++)
        for (int32_t x = x0; x <= x1; x++)
            p.insert({x, y});
    return p;
}

// Keeps only the pixels on the border of the rectangle; a rectangle one pixel high is all border.
Points outline(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    Points p;
    for (auto xy : rect(x0, y0, x1, y1))
        if (xy.first == x0 || xy.first == x1 || xy.second == y0 || xy.second == y1)
            p.insert(xy);
    return p;
}

// a is taken by value, so the union is built and returned without touching the caller's sets.
Points join(Points a, const Points &b)
{
    a.insert(b.begin(), b.end());
    return a;
}

// A tile whose every pixel has its own colour: red = column + 1, green = row + 1, blue 0x40;
// pixels listed in holes carry the transparent key instead.
std::vector<unsigned char> maketile(int w, int h, const Points &holes = {})
{
    // Two header bytes (width, height), then three bytes per pixel, row by row; a 40x3 tile is 2 +
    // 360 bytes.
    std::vector<unsigned char> t(2 + size_t(w) * size_t(h) * 3);
    t[0] = static_cast<unsigned char>(w);
    t[1] = static_cast<unsigned char>(h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned char *p = &t[2 + (size_t(y) * size_t(w) + size_t(x)) * 3];
            bool hole = holes.count({x, y}) != 0;
            // The bytes are written lowest first, matching tilecolour's packing, so column 2 of
            // row 0 reads back as 0x030140.
            p[0] = hole ? 0x56 : 0x40;
            p[1] = hole ? 0x34 : static_cast<unsigned char>(y + 1);
            p[2] = hole ? 0x12 : static_cast<unsigned char>(x + 1);
        }
    return t;
}

uint32_t tilecolour(int32_t column, int32_t row) { return uint32_t(column + 1) << 16 | uint32_t(row + 1) << 8 | 0x40; }

// What one case expects of pixel (x, y): its colour, or -1 for "as it was".
using Expectation = std::function<int64_t(int32_t, int32_t)>;

// The set is captured by value, so the expectation outlives the temporary it was built from.
Expectation inkat(Points p)
{
    return [p](int32_t x, int32_t y) -> int64_t { return p.count({x, y}) ? int64_t(ink) : -1; };
}

// Every pixel must keep its untouched value.
Expectation nothing() { return [](int32_t, int32_t) -> int64_t { return -1; }; }

struct Case {
    std::string name;
    std::function<void()> draw;
    Expectation expect;
};

// tile40 is wide enough to cross the left edge, holed carries two key pixels, tile5 is a plain 5x5
// block, and empty has seven rows but no width, so it holds only its two header bytes.
const std::vector<unsigned char> tile40 = maketile(40, 3);
const std::vector<unsigned char> holed = maketile(6, 4, {{2, 1}, {3, 2}});
const std::vector<unsigned char> tile5 = maketile(5, 5);
const std::vector<unsigned char> empty = maketile(0, 7);

// The blend of colour into the untouched bytes, channel by channel.
uint32_t blended(uint32_t colour)
{
    // Per channel the screen rule is 255 - ((255 - d) * (255 - s) >> 8) with d = 0x11; for s =
    // 0x80 that is 255 - (238 * 127 >> 8) = 255 - 118 = 137.
    uint32_t out = 0;
    for (int k = 0; k < 3; k++) {
        uint32_t s = (colour >> (8 * k)) & 0xFF;
        out |= (255 - (((255 - untouched) * (255 - s)) >> 8)) << (8 * k);
    }
    return out;
}

std::vector<Case> cases()
{
    // The non-finite values are captured by value into the line cases that need them.
    float nan = std::nanf(""), inf = INFINITY;
    return {
        // fillrect
        {"fillrect zero width", [] { fillrect(10, 10, 0, 5, ink); }, nothing()},
        {"fillrect off the left", [] { fillrect(-5, 0, 10, 1, ink); }, inkat(rect(0, 0, 4, 0))},
        {"fillrect over the bottom-right corner", [] { fillrect(40, 30, 20, 20, ink); }, inkat(rect(40, 30, 47, 31))},
        {"fillrect above the top", [] { fillrect(5, -3, 4, 5, ink); }, inkat(rect(5, 0, 8, 1))},
        {"fillrect whole screen", [] { fillrect(0, 0, W, H, ink); }, inkat(rect(0, 0, W - 1, H - 1))},
        {"fillrect wholly up-left", [] { fillrect(-100, -100, 50, 50, ink); }, nothing()},
        {"fillrect at the right edge", [] { fillrect(W, 0, 5, 5, ink); }, nothing()},
        {"fillrect at the bottom edge", [] { fillrect(3, H, 5, 5, ink); }, nothing()},
        {"fillrect negative height", [] { fillrect(3, 3, 5, -2, ink); }, nothing()},
        {"fillrect width to the limit", [] { fillrect(10, 0, INT32_MAX, 2, ink); }, inkat(rect(10, 0, W - 1, 1))},
        {"fillrect far right", [] { fillrect(INT32_MAX - 1, 0, 5, 5, ink); }, nothing()},
        {"fillrect height to the limit", [] { fillrect(0, 30, 1, INT32_MAX, ink); }, inkat(rect(0, 30, 0, 31))},
        // drawrect
        {"drawrect single pixel", [] { drawrect(10, 10, 0, 0, ink); }, inkat(rect(10, 10, 10, 10))},
        {"drawrect 5 x 3 outline", [] { drawrect(0, 0, 4, 2, ink); }, inkat(outline(0, 0, 4, 2))},
        {"drawrect over the top-left", [] { drawrect(-2, -2, 5, 5, ink); },
         inkat(join(rect(3, 0, 3, 3), rect(0, 3, 3, 3)))},
        {"drawrect over the bottom-right", [] { drawrect(45, 29, 10, 10, ink); },
         inkat(join(rect(45, 29, 45, 31), rect(45, 29, 47, 29)))},
        {"drawrect last row and column", [] { drawrect(-1, -1, W, H, ink); },
         inkat(join(rect(W - 1, 0, W - 1, H - 1), rect(0, H - 1, W - 1, H - 1)))},
        {"drawrect around the screen", [] { drawrect(-1, -1, W + 1, H + 1, ink); }, nothing()},
        {"drawrect negative width", [] { drawrect(5, 5, -1, 3, ink); }, nothing()},
        {"drawrect wholly left", [] { drawrect(-5, -5, 4, 4, ink); }, nothing()},
        {"drawrect at the right edge", [] { drawrect(W, 0, 1, 1, ink); }, nothing()},
        {"drawrect width to the limit", [] { drawrect(2, 2, INT32_MAX, 3, ink); },
         inkat(join(rect(2, 2, 2, 5), join(rect(2, 2, W - 1, 2), rect(2, 5, W - 1, 5))))},
        // drawtile
        {"drawtile off the left", [] { drawtile(-3, 2, tile40.data()); },
         [](int32_t x, int32_t y) -> int64_t {
             // Drawn at x = -3, screen column x shows tile column x + 3, so the last tile column,
             // 39, lands on x = 36, and rows 2 to 4 hold the tile's three rows.
             return x <= 36 && y >= 2 && y < 5 ? int64_t(tilecolour(x + 3, y - 2)) : -1;
         }},
        {"drawtile keeps its holes", [] { drawtile(10, 10, holed.data()); },
         [](int32_t x, int32_t y) -> int64_t {
             // Coordinates relative to the tile's origin at (10, 10); the two key pixels keep the
             // untouched value.
             int32_t c = x - 10, r = y - 10;
             if (c < 0 || c >= 6 || r < 0 || r >= 4 || (c == 2 && r == 1) || (c == 3 && r == 2))
                 return -1;
             return tilecolour(c, r);
         }},
        {"drawtile over the bottom-right", [] { drawtile(45, 30, tile5.data()); },
         [](int32_t x, int32_t y) -> int64_t {
             // Only the 3x2 corner at x 45 to 47, y 30 to 31 fits on the screen.
             return x >= 45 && y >= 30 ? int64_t(tilecolour(x - 45, y - 30)) : -1;
         }},
        {"drawtile above the top", [] { drawtile(4, -3, tile5.data()); },
         [](int32_t x, int32_t y) -> int64_t {
             // Drawn at y = -3, only tile rows 3 and 4 are visible, on screen rows 0 and 1.
             return x >= 4 && x < 9 && y < 2 ? int64_t(tilecolour(x - 4, y + 3)) : -1;
         }},
        {"drawtile just off the left", [] { drawtile(-40, 0, tile40.data()); }, nothing()},
        {"drawtile just off the top", [] { drawtile(0, -5, tile5.data()); }, nothing()},
        {"drawtile at the bottom edge", [] { drawtile(0, H, tile5.data()); }, nothing()},
        {"drawtile of no width", [] { drawtile(3, 3, empty.data()); }, nothing()},
        // drawline
        {"drawline shallow", [] { drawline(2.7f, 1, 5.2f, 1, ink); }, inkat(rect(2, 1, 5, 1))},
        {"drawline diagonal is steep", [] { drawline(0, 0, 10, 10, ink); },
         inkat([] { Points p; for (int k = 0; k <= 10; k++) p.insert({k, k}); return p; }())},
        {"drawline backwards", [] { drawline(10, 5, 2, 5, ink); }, inkat(rect(2, 5, 10, 5))},
        {"drawline wholly left", [] { drawline(-10, -10, -1, 50, ink); }, nothing()},
        {"drawline shorter than a pixel", [] { drawline(3.2f, 4.1f, 3.3f, 4.2f, ink); }, inkat(rect(3, 4, 3, 4))},
        {"drawline across the screen", [] { drawline(-10, 16, 100, 16, ink); }, inkat(rect(0, 16, W - 1, 16))},
        {"drawline down through the screen", [] { drawline(5, -5, 5, 100, ink); }, inkat(rect(5, 0, 5, H - 1))},
        {"drawline past a corner", [] { drawline(40, -10, 60, 5, ink); }, nothing()},
        {"drawline not a number", [nan] { drawline(nan, 1, 5, 1, ink); }, nothing()},
        {"drawline infinite", [inf] { drawline(0, 1, inf, 1, ink); }, nothing()},
        {"drawline huge", [] { drawline(-1e30f, 3, 1e30f, 3, ink); }, inkat(rect(0, 3, W - 1, 3))},
        // screenline and the pointer
        {"screenline shallow", [] { screenline(2.7f, 1, 5.2f, 1, 0x808080); },
         [](int32_t x, int32_t y) -> int64_t { return y == 1 && x >= 2 && x <= 4 ? int64_t(blended(0x808080)) : -1; }},
        {"screenline steep", [] { screenline(3, -4, 3, 2, 0x204060); },
         [](int32_t x, int32_t y) -> int64_t { return x == 3 && y <= 2 ? int64_t(blended(0x204060)) : -1; }},
        {"drawpointer", [] { mousex = 10; mousey = 10; drawpointer(); },
         [](int32_t x, int32_t y) -> int64_t {
             // With the mouse at (10, 10), the pointer is a three-pixel stroke to the right and
             // one downward, plus a five-pixel diagonal, all in white.
             bool on = (y == 10 && x >= 10 && x <= 12) || (x == 10 && y >= 10 && y <= 12) ||
                       (x == y && x >= 10 && x <= 14);
             return on ? int64_t(0xFFFFFF) : -1;
         }},
    };
}

// A pixel layout: depths picks 3 or 4 bytes per pixel, and pitchpad adds bytes at each row end.
struct Layout {
    int32_t depths; // the headless backend's accepted depths: decides the colour mode
    int32_t pitchpad;
};

class Clipping : public testing::TestWithParam<Layout> {};

TEST_P(Clipping, EveryRoutineWritesExactlyItsPixels)
{
    platformuseheadless(W, H, GetParam().depths, GetParam().pitchpad);
    initgraphics(nullptr, 0, 0, "t", 3, true);
    // Confirms the backend made rows exactly W * colourmode + pitchpad bytes long before any case
    // relies on it.
    ASSERT_EQ(shadpitch, W * colourmode + GetParam().pitchpad);
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        // Every byte, padding and fourth bytes included, is reset before each case, so one case's
        // drawing cannot hide another's.
        std::memset(shadpixels, untouched, size_t(shadpitch) * H);
        c.draw();
        // At most five wrong pixels are reported per case, to keep a broken routine's output
        // readable.
        int wrong = 0;
        for (int32_t y = 0; y < H; y++) {
            const unsigned char *row = shadpixels + size_t(y) * size_t(shadpitch);
            for (int32_t x = 0; x < W; x++) {
                const unsigned char *p = row + x * colourmode;
                uint32_t got = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
                int64_t want = c.expect(x, y);
                // -1 means untouched, which reads back as 0x11 in each of the three channels.
                uint32_t expected = want < 0 ? 0x111111u : uint32_t(want);
                if (got != expected && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected " << expected;
                if (colourmode == 4) {
                    // In the 4-byte layout no routine may write the fourth byte of a pixel.
                    EXPECT_EQ(p[3], untouched) << "fourth byte of (" << x << ", " << y << ")";
                }
            }
            // The bytes past W * colourmode in each row are padding and must stay untouched.
            for (int32_t b = W * colourmode; b < shadpitch; b++)
                EXPECT_EQ(row[b], untouched) << "row " << y << " padding byte " << b;
        }
    }
}

// Runs every case in both byte widths, each with tight and padded rows; the name generator gives
// names such as bytes4_widepitch.
INSTANTIATE_TEST_SUITE_P(Layouts, Clipping,
                         testing::Values(Layout{headless24, 0}, Layout{headless24, 7}, Layout{headless32, 0},
                                         Layout{headless32, 12}),
                         [](const testing::TestParamInfo<Layout> &info) {
                             return std::string(info.param.depths == headless24 ? "bytes3" : "bytes4") +
                                    (info.param.pitchpad ? "_widepitch" : "");
                         });

TEST(Numeric, SmallHelpers)
{
    EXPECT_EQ(imin(3, -4), -4);
    EXPECT_EQ(imin(-4, 3), -4);
    EXPECT_EQ(imax(3, -4), 3);
    EXPECT_EQ(imax(-4, 3), 3);
    EXPECT_EQ(dmin(2.5, 1.5), 1.5);
    EXPECT_EQ(dmin(1.5, 2.5), 1.5);
    // 0.0 and -0.0 compare equal, so dmin returns its second argument, and -0.0 has its sign bit
    // set.
    EXPECT_TRUE(std::signbit(dmin(0.0, -0.0))); // equal values give the second
    EXPECT_EQ(sq(-3.0), 9.0);
    EXPECT_EQ(nonneg(-7), 0);
    EXPECT_EQ(nonneg(7), 7);
}

} // namespace

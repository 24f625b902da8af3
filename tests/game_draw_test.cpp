// Drawing the game on the headless display in both colour modes: cell, piece, falling gem and next
// piece positions, the banks things go into, the smash panels, scaled tiles and bursts at the edges.
#include "game/draw.h"
#include "game/game.h"
#include "game_fixture.h"
#include "gfx/display.h"
#include "gfx/present.h"
#include "platform/headless.h"
#include "gfx/blend.h"
#include "text/text.h"
#include "tiles/tileset.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

using namespace gametest;

namespace {

// Solid tiles of a colour per value, so every drawn cell can be told by its colour.
uint32_t tilecolour(int v) { return v == 0 ? 0 : 0x1A0C00u * (uint32_t)v + 0x000020u + (uint32_t)v; }

struct SolidTiles {
    std::vector<std::vector<unsigned char>> blocks;
    TileSet set{};
    SolidTiles(int32_t w, int32_t h)
    {
        for (int v = 0; v < 10; v++) {
            std::vector<unsigned char> t(2 + (size_t)w * h * 3);
            t[0] = (unsigned char)w, t[1] = (unsigned char)h;
            uint32_t c = tilecolour(v);
            for (size_t p = 0; p < (size_t)w * h; p++) {
                t[2 + 3 * p] = (unsigned char)c, t[3 + 3 * p] = (unsigned char)(c >> 8);
                t[4 + 3 * p] = (unsigned char)(c >> 16);
            }
            blocks.push_back(std::move(t));
        }
        for (int v = 0; v < 10; v++)
            set.tiles[v] = blocks[v].data();
    }
};

uint32_t pixelof(const unsigned char *pixels, int32_t pitch, int32_t x, int32_t y)
{
    const unsigned char *p = pixels + (size_t)y * pitch + (size_t)x * colourmode;
    return p[0] | p[1] << 8 | (uint32_t)p[2] << 16;
}
uint32_t shadpixel(int32_t x, int32_t y) { return pixelof(shadpixels, shadpitch, x, y); }
uint32_t backpixel(int32_t x, int32_t y) { return pixelof(backpixels, backpitch, x, y); }

void clearboth()
{
    clearbank(0);
    swapbanks();
    clearbank(0);
    swapbanks();
}

bool anyin(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const std::function<bool(uint32_t)> &test)
{
    for (int32_t y = y0; y < y1; y++)
        for (int32_t x = x0; x < x1; x++)
            if (x >= 0 && y >= 0 && x < screenwidth && y < screenheight && test(shadpixel(x, y)))
                return true;
    return false;
}

// Opens the headless screen at width x height in the given depth, with fonts and solid tiles.
struct Screen {
    TileSet *oldset = nullptr;
    SolidTiles *tiles = nullptr;
    Screen(int32_t w, int32_t h, int32_t depth, int32_t pad = 0)
    {
        platformuseheadless(w, h, depth, pad);
        screenwidth = screenheight = 0;
        initgraphics(nullptr, 0, 0, "t", 3, true);
        setblendroutines();
        static bool fonts = false;
        if (!fonts) {
            fonts = true;
            loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale");
            char spec[64];
            std::snprintf(spec, sizeof spec, "unitscale:scale=%lg", 480 / 700.0);
            derivefont(spec, "normal");
        }
        setfont("normal");
        tiles = new SolidTiles(h / 25, h / 25);
        oldset = tileset;
        tileset = &tiles->set;
        clearboth();
    }
    ~Screen()
    {
        tileset = oldset;
        delete tiles;
    }
};

SmashEvent event(uint8_t v, int32_t kind, int32_t length, int32_t chain, uint32_t mult, uint32_t points)
{
    SmashEvent e{};
    e.value = v, e.kind = kind, e.length = length, e.chain = chain, e.multiplier = mult, e.points = points;
    return e;
}

struct DrawTest : testing::TestWithParam<int32_t> {
    void SetUp() override
    {
        useclock();
        releaseallkeys();
        seedrandom(3);
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(ColourModes, DrawTest, testing::Values(headless24, headless32),
                         [](const testing::TestParamInfo<int32_t> &p) {
                             return std::string(p.param == headless24 ? "bits24" : "bits32");
                         });

TEST_P(DrawTest, PositionsOfCellsPieceFallingGemAndNextPiece)
{
    Screen screen(640, 480, GetParam());
    ASSERT_EQ(colourmode, GetParam() == headless24 ? 3 : 4);
    GameState s = newgame(12, 25);
    const int32_t cw = s.cellw, ch = s.cellh, H = 480;
    ASSERT_EQ(cw, 19);

    // A cell: its tile's top-left corner at (c * cw, H - (r + 1) * ch).
    s.colour[3][4] = 5;
    drawcell(s, 3, 4);
    EXPECT_EQ(shadpixel(3 * cw, H - 5 * ch), tilecolour(5));
    EXPECT_EQ(shadpixel(4 * cw - 1, H - 4 * ch - 1), tilecolour(5));
    EXPECT_EQ(shadpixel(3 * cw - 1, H - 5 * ch), 0u);
    EXPECT_EQ(shadpixel(3 * cw, H - 5 * ch - 1), 0u);

    // The piece, drawn pieceoffset pixels above its row.
    clearboth();
    s.piecex = 6, s.piecey = 10, s.pieceoffset = 7;
    s.piece[0] = 1, s.piece[1] = 2, s.piece[2] = 3;
    drawpiece(s);
    for (int i = 0; i < 3; i++) {
        int32_t y = H - (10 + i + 1) * ch - 7;
        EXPECT_EQ(shadpixel(6 * cw, y), tilecolour(1 + i)) << i;
        EXPECT_EQ(shadpixel(6 * cw + cw - 1, y + ch - 1), tilecolour(1 + i)) << i;
    }
    EXPECT_EQ(shadpixel(6 * cw, H - 13 * ch - 8), 0u);
    EXPECT_EQ(shadpixel(6 * cw, H - 10 * ch - 7), 0u);

    // A falling gem at a fractional row: y truncated toward zero.
    clearboth();
    FallingGem g{7, 2, 7.5f, -1.0f};
    drawfallinggem(s, g);
    int32_t fy = (int32_t)(H - 8.5 * ch);
    EXPECT_EQ(shadpixel(2 * cw, fy), tilecolour(7));
    EXPECT_EQ(shadpixel(2 * cw, fy - 1), 0u);
    EXPECT_EQ(shadpixel(2 * cw, fy + ch - 1), tilecolour(7));

    // The next piece: one empty column right of the well, rows 19 to 21.
    clearboth();
    s.next[0] = 4, s.next[1] = 6, s.next[2] = 8;
    drawnextpiece(s);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(shadpixel(13 * cw, H - (20 + i) * ch), tilecolour(s.next[i])) << i;
        EXPECT_EQ(shadpixel(13 * cw, H - (20 + i) * ch), shadpixel(13 * cw, H - (19 + i + 1) * ch));
    }
    EXPECT_EQ(shadpixel(12 * cw + cw - 1, H - 20 * ch), 0u);
    if (colourmode == 4) {
        // The fourth byte of a pixel is never written by tiles.
        EXPECT_EQ(shadpixels[(size_t)(H - 20 * ch) * shadpitch + 13 * cw * 4 + 3], 0);
    }
    freegame(s);
}

TEST_P(DrawTest, StepDrawsIntoTheRightBanks)
{
    Screen screen(640, 480, GetParam());
    TempDir tmp;
    GameState s = newgame(12, 25);
    const int32_t cw = s.cellw, ch = s.cellh, H = 480;
    swapbanks();
    drawboard(s);
    swapbanks();
    EXPECT_EQ(backpixel(0, H - ch), tilecolour(9));
    EXPECT_EQ(shadpixel(0, H - ch), 0u);

    // A cleared run: empty cells into both banks; the panels into the back bank only.
    s.colour[2][1] = s.colour[2][2] = s.colour[2][3] = 4;
    swapbanks();
    drawboard(s);
    swapbanks();
    drawboard(s);
    gamestep(s, 0.01);
    EXPECT_EQ(s.score, 8u);
    // (In the frame being drawn the cells' bursts start at once, over the emptied cells.)
    for (int32_t r = 1; r <= 3; r++)
        EXPECT_EQ(backpixel(2 * cw, H - (r + 1) * ch), 0u) << r;
    const PanelPlace panels = panelplace(s);
    int32_t left = panels.left, top = panels.top;
    EXPECT_EQ(backpixel(left, top), 0x808080u);
    EXPECT_EQ(backpixel(panels.middle, top), 0x808080u); // best smash changed: drawn too
    EXPECT_NE(shadpixel(left, top), 0x808080u);

    // A landing: the piece's cells into the back bank.
    clearboth();
    s.piecey = 1, s.piecex = 5, s.pieceoffset = 0, s.nextfall = s.time;
    s.piece[0] = 1, s.piece[1] = 2, s.piece[2] = 1;
    gamestep(s, 0.01);
    ASSERT_EQ(s.piecey, -1);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(backpixel(5 * cw, H - (2 + i) * ch), tilecolour(s.piece[i])) << i;
    // ...and the piece itself and the next piece into the frame being drawn.
    EXPECT_EQ(shadpixel(5 * cw, H - 2 * ch), tilecolour(1));
    EXPECT_EQ(shadpixel(13 * cw, H - 20 * ch), tilecolour(s.next[0]));
    freegame(s);
}

TEST_P(DrawTest, EmptyPanelIsABlackBoxWithAGreyOutline)
{
    Screen screen(640, 480, GetParam());
    fillrect(0, 0, 640, 480, 0x303030);
    Array none;
    arrayinit(&none, sizeof(SmashEvent));
    drawsmashpanel(none, 3, 100, 50, 300, 200);
    EXPECT_EQ(shadpixel(100, 50), 0x808080u);
    EXPECT_EQ(shadpixel(299, 199), 0x808080u);
    EXPECT_EQ(shadpixel(299, 120), 0x808080u);
    EXPECT_EQ(shadpixel(200, 199), 0x808080u);
    EXPECT_FALSE(anyin(101, 51, 299, 199, [](uint32_t c) { return c != 0; }));
    EXPECT_EQ(shadpixel(300, 120), 0x303030u);
    EXPECT_EQ(shadpixel(200, 200), 0x303030u);
    EXPECT_EQ(shadpixel(99, 120), 0x303030u);
    arrayfree(none);
}

TEST_P(DrawTest, SmashListShapesSeparatorAndMultiplierColours)
{
    Screen screen(640, 480, GetParam());
    const int32_t unit = 4, left = 100, top = 40, right = 400, bottom = 400;
    setpanelfont();
    int32_t small = fontheight;

    auto yellow = [](uint32_t c) { return (c >> 16 & 0xFF) > 100 && (c >> 8 & 0xFF) > 100 && (c & 0xFF) < 8; };
    auto grey = [](uint32_t c) { return (c & 0xFF) > 40 && (c & 0xFF) == (c >> 8 & 0xFF) && (c & 0xFF) == (c >> 16 & 0xFF); };
    for (bool rose : {false, true}) {
        SCOPED_TRACE(rose);
        clearboth();
        Array list;
        arrayinit(&list, sizeof(SmashEvent));
        SmashEvent events[] = {event(1, 5, 0, 1, 1, 20), event(3, 1, 3, 2, rose ? 5u : 1u, 60)};
        for (const SmashEvent &e : events)
            arrayadd(&list, &e);
        drawsmashlist(list, unit, left, top, right, bottom);

        // The square: a 2 x 2 block of unit-sized tiles at the top-left.
        EXPECT_EQ(shadpixel(left, top), tilecolour(1));
        EXPECT_EQ(shadpixel(left + 2 * unit - 1, top + 2 * unit - 1), tilecolour(1));
        // The separator under the first line, across the whole width.
        int32_t sep = top + (small > 2 * unit ? small : 2 * unit) + unit;
        for (int32_t x = left; x < right; x += 7)
            EXPECT_EQ(shadpixel(x, sep), 0x606060u) << x;
        EXPECT_EQ(shadpixel(right - 1, sep), 0x606060u);
        EXPECT_EQ(shadpixel(right, sep), 0u);
        // The vertical run of the second pass, built upwards from its bottom tile.
        int32_t liney = sep + unit + 1;
        EXPECT_EQ(shadpixel(left, liney), tilecolour(3));
        EXPECT_EQ(shadpixel(left, liney + 3 * unit - 1), tilecolour(3));
        EXPECT_EQ(shadpixel(left + unit, liney), 0u);
        // The multiplier at the separator: yellow when it rose, grey otherwise.
        bool hasyellow = anyin(right - 60, sep + 1, right, sep + 2 + small, yellow);
        bool hasgrey = anyin(right - 60, sep + 1, right, sep + 2 + small, grey);
        EXPECT_EQ(hasyellow, rose);
        EXPECT_EQ(hasgrey, !rose);
        arrayfree(list);
    }
}

TEST_P(DrawTest, LongSmashListStopsWithoutTheTotal)
{
    Screen screen(640, 480, GetParam());
    const int32_t unit = 3, left = 100, top = 40, right = 300;
    Array list;
    arrayinit(&list, sizeof(SmashEvent));
    for (int i = 0; i < 80; i++) {
        SmashEvent e = event((uint8_t)(1 + i % 8), 5, 0, 1, 1, 7);
        arrayadd(&list, &e);
    }
    // Points text never reaches the last 15 pixels (lines break 50 pixels before the edge), so
    // anything drawn there is the right-aligned total.
    auto drawn = [](uint32_t c) { return c != 0; };
    drawsmashlist(list, unit, left, top, right, 470);
    EXPECT_TRUE(anyin(right - 15, top, right, 480, drawn)) << "the total fits in a tall panel";
    clearboth();
    drawsmashlist(list, unit, left, top, right, 120);
    EXPECT_TRUE(anyin(left, top, right, 120, drawn));
    EXPECT_FALSE(anyin(right - 15, top, right, 480, drawn)) << "no total when the list is cut off";
    arrayfree(list);
}

// Points, totals and multipliers are unsigned: 3000000000 must not come out as a negative number.
TEST_P(DrawTest, SmashListNumbersAreUnsigned)
{
    Screen screen(640, 480, GetParam());
    const int32_t unit = 4, left = 100, top = 40, right = 400, bottom = 400;
    setpanelfont();
    int32_t small = fontheight;
    int32_t y = top + (small > 2 * unit ? small : 2 * unit) + unit; // the total's line
    auto band = [&] {
        std::vector<uint32_t> pixels;
        for (int32_t j = y; j < bottom; j++)
            for (int32_t i = left; i < right; i++)
                pixels.push_back(shadpixel(i, j));
        return pixels;
    };
    // What the total line must look like.
    clearboth();
    setpaneltotalfont();
    drawtext(right - textwidth("= 3000000000"), y, 0, "= 3000000000", 0x808080);
    std::vector<uint32_t> expected = band();

    clearboth();
    Array list;
    arrayinit(&list, sizeof(SmashEvent));
    SmashEvent e = event(1, 5, 0, 1, 1, 3000000000u);
    arrayadd(&list, &e);
    drawsmashlist(list, unit, left, top, right, bottom);
    EXPECT_TRUE(band() == expected);
    arrayfree(list);
}

TEST_P(DrawTest, ScaledTileIsNearestPixelAndClipped)
{
    Screen screen(64, 48, GetParam(), 8);
    // A 2 x 2 tile of four colours scaled to 6 x 4: each quadrant 3 x 2.
    unsigned char tile[2 + 12] = {2, 2, 0x01, 0x02, 0x03, 0x11, 0x12, 0x13, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33};
    drawscaledtile(10, 10, tile, 6, 4);
    EXPECT_EQ(shadpixel(10, 10), 0x030201u);
    EXPECT_EQ(shadpixel(12, 11), 0x030201u);
    EXPECT_EQ(shadpixel(13, 10), 0x131211u);
    EXPECT_EQ(shadpixel(15, 13), 0x333231u);
    EXPECT_EQ(shadpixel(10, 12), 0x232221u);
    EXPECT_EQ(shadpixel(16, 10), 0u);
    // Half off every edge: only on-screen pixels are written (the row padding stays untouched).
    int32_t pitch = shadpitch;
    std::vector<unsigned char> before(shadpixels, shadpixels + (size_t)pitch * 48);
    for (int32_t x : {-3, 61})
        for (int32_t y : {-2, 46})
            drawscaledtile(x, y, tile, 6, 4);
    for (int32_t y = 0; y < 48; y++)
        for (int32_t b = 64 * colourmode; b < pitch; b++)
            ASSERT_EQ(shadpixels[(size_t)y * pitch + b], before[(size_t)y * pitch + b]);
    EXPECT_EQ(shadpixel(0, 0), 0x333231u);
    EXPECT_EQ(shadpixel(63, 47), 0x030201u);
}

TEST_P(DrawTest, BurstsAtTheEdgesStayOnTheScreen)
{
    // The well's right wall touches the right edge: 12 cells of 20 pixels on a 240-pixel-wide screen.
    const int32_t W = 240, H = 500, pad = 16;
    Screen screen(W, H, GetParam(), pad);
    GameState s = newgame(12, 25);
    ASSERT_EQ(s.cellw * 12, W);
    fillrect(0, 0, W, H, 0x404040);
    int32_t pitch = shadpitch;
    std::vector<unsigned char> before(shadpixels, shadpixels + (size_t)pitch * H);

    // Cells along the right and bottom edges, at ages across the whole burst.
    s.time = 10.0;
    const double ages[] = {0.0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.4, 0.8};
    int n = 0;
    for (int32_t c : {9, 10, 11})
        for (int32_t r : {0, 1, 2, 12}) {
            s.cleared[c][r] = (uint8_t)(1 + n % 8);
            s.marktime[c][r] = s.time - ages[n % 9];
            n++;
        }
    drawbursts(s);

    size_t changed = 0;
    bool nearedge = false;
    for (int32_t y = 0; y < H; y++) {
        const unsigned char *row = shadpixels + (size_t)y * pitch, *old = before.data() + (size_t)y * pitch;
        for (int32_t b = 0; b < pitch; b++)
            if (row[b] != old[b]) {
                changed++;
                ASSERT_LT(b, W * colourmode) << "written past the right edge, row " << y;
                nearedge |= b >= (W - 2) * colourmode;
            }
        // The red byte of the last pixel is beyond the reach of a burst pixel at W - 2.
        ASSERT_EQ(row[(W - 1) * colourmode + 2], old[(W - 1) * colourmode + 2]) << "x = W - 1 drawn, row " << y;
    }
    EXPECT_GT(changed, 1000u);
    EXPECT_TRUE(nearedge);
    // Bursts only lighten.
    for (size_t i = 0; i < before.size(); i++)
        ASSERT_GE(shadpixels[i], before[i]);

    // Young bursts go on, bursts past 1.2 seconds end (the next step ends them, not the drawing).
    s.time += 1.0;
    drawbursts(s);
    int drawn = 0;
    for (int32_t c : {9, 10, 11})
        for (int32_t r : {0, 1, 2, 12})
            drawn += s.marktime[c][r] != 0.0;
    EXPECT_EQ(drawn, 12);
    endbursts(s);
    int running = 0;
    for (int32_t c : {9, 10, 11})
        for (int32_t r : {0, 1, 2, 12})
            running += s.marktime[c][r] != 0.0;
    EXPECT_EQ(running, 12 - 4); // ages 0.25, 0.3, 0.4 and 0.8 have passed 1.2
    freegame(s);
}

namespace {

// The burst written out plainly, pixel by pixel over the whole tile, as the game's rule states it.
void referenceburst(const GameState &s, int32_t c, int32_t r)
{
    const int32_t W = screenwidth, H = screenheight, cw = s.cellw, ch = s.cellh;
    double age = s.time - s.marktime[c][r];
    const Tile *tile = tileset->tiles[s.cleared[c][r]];
    float sp = (float)(10.0 * age * std::exp(10.0 * age - 2.5));
    float k = 2 * sp + 1;
    for (int32_t j = 0; j < ch; j++)
        for (int32_t i = 0; i < cw; i++) {
            float px = (float)(c * cw) + (0.3f + (float)i) * k - (float)cw * sp;
            float py = (float)(H - (r + 1) * ch) + (0.3f + (float)j) * k - (float)ch * sp;
            if (!(px >= 0 && px < W - 1 && py >= 0 && py < H))
                continue;
            int sub = (int)std::floor(3 * (px - std::floor(px)));
            unsigned char *p = shadpixels + (ptrdiff_t)std::floor(py) * shadpitch + (ptrdiff_t)std::floor(px) * colourmode + sub;
            const unsigned char *T = tile + 2 + ((size_t)j * tile[0] + i) * 3;
            for (int b = 0; b < 3; b++) {
                int t = T[(sub + b) % 3] + T[b];
                p[b] = (unsigned char)(255 - (((255 - p[b]) * (t ^ 510)) >> 9));
            }
        }
}

} // namespace

TEST_P(DrawTest, BurstsMatchThePlainRule)
{
    const int32_t W = 300, H = 500;
    Screen screen(W, H, GetParam());
    // Tiles with a different colour in every pixel, so any misplaced pixel shows.
    for (int v = 1; v <= 8; v++) {
        Tile *t = tileset->tiles[v];
        for (int p = 0; p < t[0] * t[1] * 3; p++)
            t[2 + p] = (unsigned char)(p * 7 + v * 31);
    }
    for (int32_t y = 0; y < H; y++)
        for (int32_t x = 0; x < W; x++)
            fillrect(x, y, 1, 1, (uint32_t)(x * 2654435761u ^ y * 40503u) & 0x7F7F7F);
    std::vector<unsigned char> background(shadpixels, shadpixels + (size_t)shadpitch * H);
    GameState s = newgame(12, 25);
    s.time = 20.0;
    for (double age : {0.0, 0.03, 0.1, 0.17, 0.2, 0.26, 0.33, 0.5, 1.0, 1.19, 4.0, 30.0}) {
        for (int32_t c : {0, 5, 11}) {
            for (int32_t r : {0, 7, 24}) {
                SCOPED_TRACE(testing::Message() << "age " << age << " cell " << c << "," << r);
                std::memcpy(shadpixels, background.data(), background.size());
                s.cleared[c][r] = (uint8_t)(1 + (c + r) % 8);
                s.marktime[c][r] = s.time - age;
                referenceburst(s, c, r);
                std::vector<unsigned char> expected(shadpixels, shadpixels + (size_t)shadpitch * H);
                std::memcpy(shadpixels, background.data(), background.size());
                drawbursts(s);
                ASSERT_EQ(0, std::memcmp(expected.data(), shadpixels, expected.size()));
                s.marktime[c][r] = 0.0;
            }
        }
    }
    freegame(s);
}

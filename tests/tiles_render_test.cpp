// The tile renderer and the tile set: sampling pictures, the shading, the colourblind patterns, and a
// contact sheet of every tile to look at.
#include "tiles/render.h"
#include "tiles/tileset.h"
#include "util/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

size_t tilebytes(const Tile *t) { return (size_t)t[0] * t[1] * 3 + 2; }
Bytes tilecopy(const Tile *t) { return Bytes(t, t + tilebytes(t)); }
const Tile *pixel(const Tile *t, int x, int y) { return t + 2 + 3 * (x + y * t[0]); }
int brightness(const Tile *t, int x, int y)
{
    const Tile *p = pixel(t, x, y);
    return p[0] + p[1] + p[2];
}

// A picture made in the test, with the given bytes per pixel.
Image picture(uint32_t w, uint32_t h, uint8_t bpp, const Bytes &pixels, const Bytes &palette = {})
{
    Image image = newimage(w, h, bpp);
    std::memcpy(image.pixels, pixels.data(), pixels.size());
    if (!palette.empty()) {
        image.palette = (unsigned char *)std::calloc(256, 4);
        std::memcpy(image.palette, palette.data(), palette.size());
    }
    return image;
}

// Puts a picture up as the sky for one scope (taking it over), and the old sky back afterwards.
struct Sky {
    Image saved;
    explicit Sky(Image image) : saved(skysphere) { skysphere = image; }
    ~Sky()
    {
        freeimage(&skysphere);
        skysphere = saved;
    }
};

struct Colourblind {
    explicit Colourblind(bool on) { colourblind = on; }
    ~Colourblind() { colourblind = false; }
};

Tile *render(int size, float r, float g, float b, int32_t variant, uint32_t seed = 11)
{
    seedrandom(seed);
    return rendertile(size, size, r, g, b, variant);
}

struct GemColour {
    float r, g, b;
    int32_t variant;
};
constexpr GemColour gems[8] = {{1, 0, 0, 0},   {1, 1, 0, 100}, {0, 1, 0, 200},      {0, 1, 1, 300},
                               {0, 0, 1, 400}, {0.4f, 0, 0.5f, 500}, {1, 0, 1, 600}, {1, 1, 1, 700}};

} // namespace

TEST(SampleImage, DepthsPositionsAndFailureCodes)
{
    // 2 x 2 of blue, green, red bytes: the top-left pixel 0x302010 and so on.
    Image rgb = picture(2, 2, 3, {0x10, 0x20, 0x30, 0x50, 0x60, 0x70, 0x90, 0xA0, 0xB0, 0xD0, 0xE0, 0xF0});
    Image rgbx = picture(2, 2, 4, {0x10, 0x20, 0x30, 9, 0x50, 0x60, 0x70, 9, 0x90, 0xA0, 0xB0, 9, 0xD0, 0xE0, 0xF0, 9});
    Image indexed = picture(2, 2, 1, {3, 4, 5, 6}, {1, 2, 3, 0});
    Image wide = picture(2, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    Image empty = {};
    struct Case {
        const char *what;
        Image *image;
        float x, y;
        int32_t sample;
    } cases[] = {
        {"corner", &rgb, 0, 0, 0x302010},
        {"last pixel", &rgb, 1, 1, 0xF0E0D0},
        {"middle", &rgb, 0.5f, 0.5f, 0x908070},
        {"edge repeats", &rgb, 1.5f, 0, 0x706050},
        {"rounds by 0.49", &rgb, 0.25f, 0, 0x403020},
        {"left of the picture", &rgb, -0.5f, 0, -1},
        {"below the picture", &rgb, 0, 2, -1},
        {"four bytes use three", &rgbx, 0.5f, 0.5f, 0x908070},
        {"palette index, nearest", &indexed, 0.6f, 0.4f, 4},
        {"palette index, rounding down", &indexed, 0.4f, 0.6f, 5},
        {"palette index outside", &indexed, 1.6f, 0, -1},
        {"two bytes per pixel", &wide, 0, 0, -2},
        {"empty image", &empty, 0, 0, -2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sampleimage(*c.image, c.x, c.y), c.sample) << c.what;

    EXPECT_EQ(imagepixel(rgb, 1, 0), 0x706050);
    EXPECT_EQ(imagepixel(indexed, 1, 1), 6);
    EXPECT_EQ(imagepixel(rgb, 2, 0), -1);
    EXPECT_EQ(imagepixel(rgb, 0, -1), -1);
    EXPECT_EQ(imagepixel(rgbx, 0, 0), -2);
    EXPECT_EQ(imagepixel(empty, 0, 0), -1);
    for (Image *image : {&rgb, &rgbx, &indexed, &wide})
        freeimage(image);
}

TEST(TileSet, SizesHeadersAndTheEmptyTile)
{
    maketileset(48, 48);
    maketileset(48, 40); // the second build replaces the first; the leak checker sees the rest
    ASSERT_NE(tileset, nullptr);
    for (int i = 0; i < 10; i++) {
        const Tile *t = tileset->tiles[i];
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t[0], 48);
        EXPECT_EQ(t[1], 40);
    }
    Bytes empty = tilecopy(tileset->tiles[0]);
    EXPECT_EQ(empty.size(), 48u * 40 * 3 + 2);
    EXPECT_TRUE(std::all_of(empty.begin() + 2, empty.end(), [](unsigned char b) { return b == 0; }));
    freetileset();
    EXPECT_EQ(tileset, nullptr);
    freetileset();
}

TEST(RenderTile, FullyLitChannelsEndAt252)
{
    // The wall's plateau has height 1: with a white body every channel is lit in all four subsamples.
    Tile *wall = render(20, 1, 1, 1, 1);
    for (int ch = 0; ch < 3; ch++)
        EXPECT_EQ(pixel(wall, 10, 10)[ch], 252);
    delete[] wall;
    // Nothing anywhere goes above it, not even in the saturated highlight.
    Tile *white = render(43, 1, 1, 1, 700);
    EXPECT_EQ(*std::max_element(white + 2, white + tilebytes(white)), 252);
    delete[] white;
}

TEST(RenderTile, GemsAreDarkerAtTheBorderThanInTheMiddle)
{
    // The body term falls to 0 with the height at the edge; only the highlight may glint there.
    for (const GemColour &gem : gems) {
        SCOPED_TRACE(gem.variant);
        Tile *t = render(43, gem.r, gem.g, gem.b, gem.variant);
        int border = 0, middle = 0;
        for (int i = 0; i < 43; i++)
            border += brightness(t, i, 0) + brightness(t, i, 42) + brightness(t, 0, i) + brightness(t, 42, i);
        for (int y = 19; y < 24; y++)
            for (int x = 19; x < 24; x++)
                middle += brightness(t, x, y);
        EXPECT_LT(border / (4 * 43), middle / 25);
        delete[] t;
    }
}

TEST(RenderTile, ColourblindPatternsReplaceGemBodiesOnly)
{
    // A black sky leaves only the highlight as the environment term.
    Sky sky(picture(1, 1, 3, {0, 0, 0}));
    std::vector<Bytes> normal, patterned;
    for (const GemColour &gem : gems) {
        Tile *t = render(43, gem.r, gem.g, gem.b, gem.variant);
        normal.push_back(tilecopy(t));
        delete[] t;
    }
    Tile *wall = render(43, 0.4f, 0.4f, 0.5f, 1);
    Bytes normalwall = tilecopy(wall);
    delete[] wall;
    {
        Colourblind on(true);
        for (const GemColour &gem : gems) {
            Tile *t = render(43, gem.r, gem.g, gem.b, gem.variant);
            patterned.push_back(tilecopy(t));
            delete[] t;
        }
        wall = render(43, 0.4f, 0.4f, 0.5f, 1);
        EXPECT_EQ(tilecopy(wall), normalwall) << "the wall keeps its colour";
        delete[] wall;
    }
    for (int d = 1; d < 7; d++)
        EXPECT_NE(patterned[d], normal[d]) << "gem " << d;
    EXPECT_EQ(patterned[7], normal[7]) << "the white gem's pattern is its own white body";
    // The red gem's body is black: red and green carry the same highlight, blue 0.8 of it.
    const Bytes &red = patterned[0];
    for (size_t i = 2; i < red.size(); i += 3) {
        ASSERT_EQ(red[i + 2], red[i + 1]);
        ASSERT_LE(red[i], red[i + 1]);
    }
    // The yellow gem: light above the anti-diagonal, dark below it.
    const Tile *yellow = patterned[1].data();
    EXPECT_GT(brightness(yellow, 12, 12), 3 * brightness(yellow, 30, 30) + 30);
    // Patterns differ from each other.
    for (int a = 0; a < 8; a++)
        for (int b = a + 1; b < 8; b++)
            EXPECT_NE(patterned[a], patterned[b]);
    colourblind = false;
    Tile *again = render(43, 1, 0, 0, 0);
    EXPECT_EQ(tilecopy(again), normal[0]) << "switching back renders coloured gems again";
    delete[] again;
}

TEST(RenderTile, SkiesOfOtherDepthsShadeLikeTheirColours)
{
    // A one-pixel sky is seen the same from every direction, whatever its depth.
    auto gem = [] {
        Tile *t = render(28, 0, 1, 1, 300);
        Bytes b = tilecopy(t);
        delete[] t;
        return b;
    };
    Bytes plain, missing;
    {
        Sky sky(picture(1, 1, 3, {0x30, 0x80, 0xC0}));
        plain = gem();
    }
    {
        Sky sky(picture(1, 1, 4, {0x30, 0x80, 0xC0, 0xFF}));
        EXPECT_EQ(gem(), plain) << "32-bit";
    }
    {
        Sky sky(picture(1, 1, 1, {2}, {0, 0, 0, 0, 9, 9, 9, 0, 0x30, 0x80, 0xC0, 0}));
        EXPECT_EQ(gem(), plain) << "8-bit through the palette";
    }
    {
        Sky sky(picture(1, 1, 3, {missingskycolour & 255, (missingskycolour >> 8) & 255, missingskycolour >> 16}));
        missing = gem();
        EXPECT_NE(missing, plain);
    }
    EXPECT_EQ(gem(), missing) << "no sky at all";
    {
        Sky sky(picture(1, 1, 2, {1, 2}));
        EXPECT_EQ(gem(), missing) << "16-bit";
    }
}

// Writes the contact sheet: for cell sizes 28, 43 and 86, without and with the built sky picture, the
// ten tiles and then the eight colourblind gems. Look at tiles_contact_sheet.png in the build folder.
TEST(RenderTile, ContactSheet)
{
    const int sizes[] = {28, 43, 86}, gap = 6, groupgap = 24;
    int sheetwidth = gap + 10 * (86 + gap) + groupgap + 8 * (86 + gap);
    int sheetheight = gap;
    for (int s : sizes)
        sheetheight += 2 * (s + gap);
    Bytes sheet((size_t)sheetwidth * sheetheight * 3, 0x38);
    auto place = [&](const Tile *t, int x0, int y0) {
        for (int y = 0; y < t[1]; y++)
            for (int x = 0; x < t[0]; x++)
                for (int ch = 0; ch < 3; ch++) // tiles store blue, green, red; the sheet red, green, blue
                    sheet[((size_t)(y0 + y) * sheetwidth + x0 + x) * 3 + ch] = pixel(t, x, y)[2 - ch];
    };

    Image loaded = loadbmp(TESSARY_BUILD_DIR "/skysphere.bmp");
    ASSERT_EQ(loaded.bytesperpixel, 3) << "makesky's picture loads";
    int y0 = gap;
    for (bool withsky : {false, true}) {
        Sky sky(withsky ? loaded : Image{});
        for (int s : sizes) {
            int x0 = gap;
            seedrandom(2024);
            maketileset(s, s);
            for (int i = 0; i < 10; i++, x0 += s + gap)
                place(tileset->tiles[i], x0, y0);
            x0 += groupgap;
            {
                Colourblind on(true);
                seedrandom(2024);
                maketileset(s, s);
            }
            for (int i = 1; i < 9; i++, x0 += s + gap)
                place(tileset->tiles[i], x0, y0);
            y0 += s + gap;
        }
    }
    freetileset();

    std::string base = TESSARY_BUILD_DIR "/tiles_contact_sheet";
    FILE *f = std::fopen((base + ".ppm").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "P6\n%d %d\n255\n", sheetwidth, sheetheight);
    std::fwrite(sheet.data(), 1, sheet.size(), f);
    std::fclose(f);
    if (std::system("command -v convert >/dev/null 2>&1") == 0) {
        std::string command = "convert " + base + ".ppm " + base + ".png";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
}

// Smash strips: frame sizes and layout for a known smash, the well cropped to its gems and a row of
// air, the outlines on exactly the gems each pass clears, the single frame of a record that does not
// replay, and a bank too small to draw in.
#include "game/smashlog.h"
#include "game/smashstrip.h"
#include "game_fixture.h"
#include "platform/headless.h"
#include "text/text.h"
#include "tiles/tileset.h"

using namespace gametest;

namespace {

constexpr int32_t cell = 32;
// The rows a strip of the known smash shows: the floor, its five rows of gems and a row of air.
constexpr int32_t shown = 7;

// The headless bank for one frame of a 12 x 25 well, the game's fonts for the cell size and a tile set.
class SmashStrips : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale");
        char spec[64];
        std::snprintf(spec, sizeof spec, "unitscale:scale=%lg", 25.0 * cell / 700.0);
        derivefont(spec, "normal");
        seedrandom(1);
        maketileset(cell, cell);
    }
    static void TearDownTestSuite() { freetileset(); }
    void SetUp() override { openbank(stripframe(12, 25, cell)); }
    static void openbank(const StripFrame &f)
    {
        platformuseheadless(f.width, f.bankheight, headless24);
        screenwidth = screenheight = 0;
        initgraphics(nullptr, 0, 0, "t", 3, true);
    }

    // The hand-made smash of the replay tests: a vertical run of 1 clears, then a row of 2.
    static SmashRecord knownsmash()
    {
        TempDir tmp;
        GameState s = newgame(12, 25);
        setboard(s, {"..2.......", //
                     "..1.......", //
                     "..1.......", //
                     "221.......", //
                     "345......."});
        SmashEvent first{1, {}, 1, 3, 1, 1, 4}, second{2, {}, 2, 3, 2, 1, 20};
        arrayadd(&s.smashes, &first);
        arrayadd(&s.smashes, &second);
        writesmashlog(s.smashes, s.columns, s.rows, s.colour, 3, 24, 12.5f, "smash.log");
        freegame(s);
        SmashReader reader;
        SmashRecord rec{};
        std::string message;
        EXPECT_TRUE(opensmashlog(reader, "smash.log"));
        EXPECT_EQ(readsmash(reader, &rec, &message), 1);
        return rec;
    }
};

uint32_t pixel(const SmashStrip &s, int32_t x, int32_t y)
{
    const uint8_t *p = s.rgb.data() + ((size_t)y * s.width + x) * 3;
    return (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
}

// Outline pixels of the cell at (x, y): the four corners and the middle of each edge.
bool outlined(const SmashStrip &s, int32_t x, int32_t y)
{
    const int32_t e = cell - 1, h = cell / 2;
    for (auto [dx, dy] : {std::pair{0, 0}, {e, 0}, {0, e}, {e, e}, {h, 0}, {0, h}, {e, h}, {h, e}, {1, 1}, {e - 1, e - 1}})
        if (pixel(s, x + dx, y + dy) != burstoutline)
            return false;
    return true;
}

} // namespace

TEST_F(SmashStrips, FramesSideBySideCroppedWithTheClearedGemsOutlined)
{
    SmashRecord rec = knownsmash();
    SmashReplay replay = replaysmash(rec);
    ASSERT_TRUE(replay.agrees) << replay.problem;
    ASSERT_EQ(replay.passes.size(), 2u);
    StripFrame f = stripframe(12, 25, cell);
    EXPECT_EQ(f.width, 12 * cell + 2 * f.margin);

    SmashStrip strip = drawstrip(rec, replay, cell);
    EXPECT_EQ(strip.width, 2 * f.width);
    // The panel follows the cropped well: the 18 empty rows above the air are left out.
    const int32_t paneltop = f.paneltop - (25 - shown) * cell;
    EXPECT_GT(strip.height, paneltop + 2 * f.unit);
    EXPECT_LT(strip.height, f.paneltop);
    ASSERT_EQ(strip.rgb.size(), (size_t)strip.width * strip.height * 3);

    for (int32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const ReplayPass &pass = replay.passes[(size_t)i];
        int32_t left = i * f.width + f.margin;
        for (int32_t c = 0; c < 12; c++)
            for (int32_t r = 0; r < shown; r++) {
                int32_t x = left + c * cell, y = f.welltop + (shown - 1 - r) * cell;
                uint8_t v = pass.board[(size_t)c * 25 + r];
                EXPECT_EQ(outlined(strip, x, y), pass.bursts[(size_t)c * 25 + r] == 1) << c << "," << r;
                // Inside the outline the cell shows its tile.
                const Tile *t = tileset->tiles[v];
                const uint8_t *tp = t + 2 + ((size_t)(cell / 2) * cell + cell / 2) * 3;
                EXPECT_EQ(pixel(strip, x + cell / 2, y + cell / 2), (uint32_t)tp[2] << 16 | tp[1] << 8 | tp[0])
                    << c << "," << r;
            }
        // The top shown row is air between the walls; the panel's grey outline starts under the well.
        EXPECT_EQ(pixel(strip, left + 5 * cell + cell / 2, f.welltop + cell / 2), 0u);
        EXPECT_EQ(pixel(strip, left, paneltop), 0x808080u);
        EXPECT_EQ(pixel(strip, left, paneltop - 1), 0u);
    }
}

TEST_F(SmashStrips, ARecordThatDoesNotReplayIsOneFrameAsLogged)
{
    SmashRecord rec = knownsmash();
    rec.events[1].points = 999;
    rec.total = 1003;
    SmashReplay replay = replaysmash(rec);
    ASSERT_FALSE(replay.agrees);
    StripFrame f = stripframe(12, 25, cell);
    SmashStrip strip = drawstrip(rec, replay, cell);
    EXPECT_EQ(strip.width, f.width);
    int outlines = 0;
    for (int32_t c = 0; c < 12; c++)
        for (int32_t r = 0; r < shown; r++)
            outlines += outlined(strip, f.margin + c * cell, f.welltop + (shown - 1 - r) * cell);
    EXPECT_EQ(outlines, 0);
    // The logged board: the 2 still stands on top of the run of 1.
    const uint8_t *two = tileset->tiles[2] + 2 + ((size_t)(cell / 2) * cell + cell / 2) * 3;
    EXPECT_EQ(pixel(strip, f.margin + 3 * cell + cell / 2, f.welltop + (shown - 1 - 5) * cell + cell / 2),
              (uint32_t)two[2] << 16 | two[1] << 8 | two[0]);
}

TEST_F(SmashStrips, NothingIsDrawnWithoutRoom)
{
    SmashRecord rec = knownsmash();
    SmashReplay replay = replaysmash(rec);
    StripFrame f = stripframe(12, 25, cell);
    struct Case {
        int32_t width, height;
    } cases[] = {{f.width - 1, f.bankheight}, {f.width, f.bankheight - 1}};
    for (const Case &c : cases) {
        platformuseheadless(c.width, c.height, headless24);
        screenwidth = screenheight = 0;
        initgraphics(nullptr, 0, 0, "t", 3, true);
        SmashStrip strip = drawstrip(rec, replay, cell);
        EXPECT_EQ(strip.width, 0);
        EXPECT_TRUE(strip.rgb.empty());
    }
    // A tile set of another cell size is refused too.
    openbank(f);
    EXPECT_EQ(drawstrip(rec, replay, cell / 2).width, 0);
}

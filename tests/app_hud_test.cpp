// The heads-up display's texts at every screen shape the game opens at: on the screen, apart from
// each other and clear of the well, the next piece and both panels, with numbers as wide as a long
// game makes them.
#include "app/hud.h"
#include "game/draw.h"
#include "gfx/display.h"
#include "platform/headless.h"
#include "rules/rules.h"
#include "text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A named rectangle: x and y are its top-left corner, w and h its size in pixels.
struct Box {
    std::string what;
    int32_t x, y, w, h;
};

// The edges are half-open, so rectangles that only touch do not overlap: a at x 0 width 10 and b
// at x 10 fail on 10 < 10.
bool overlap(const Box &a, const Box &b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

} // namespace

TEST(Hud, LabelsAndNumbersOverlapNothingAtAnySize)
{
    loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale");
    struct Size {
        int32_t width, height;
    } sizes[] = {{640, 480}, {800, 600}, {1024, 768}, {1000, 1000}, {1280, 1024}, {1920, 1080}, {2560, 1080}, {3840, 2160}};
    for (const Size &size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        platformuseheadless(size.width, size.height, headlessboth);
        screenwidth = screenheight = 0;
        initgraphics(nullptr, 0, 0, "Tessary", 3, true);
        usescreenfont();
        // The well is 12 cells of a twenty-fifth of the height each; at 480 lines a cell is 19
        // pixels, so the well is 228 wide.
        const int32_t cell = screenheight / 25;
        GameState s = newgame(12, 25, cell, 1);
        // The largest values give the widest numbers each text can show.
        s.score = 9999999;
        s.smashscore = s.bestsmash = 99999;
        s.multiplier = 99;

        const PanelPlace p = panelplace(s);
        // The panels stop 5 pixels short of the right and bottom edges; the next piece sits in
        // column 13, three cells tall.
        std::vector<Box> things = {
            {"the well", 0, 0, 12 * cell, screenheight},
            {"the next piece", 13 * cell, celly(s, s.rows - 4), cell, 3 * cell},
            {"the current-smash panel", p.left, p.top, p.middle - 5 - p.left, screenheight - 5 - p.top},
            {"the best-smash panel", p.middle, p.top, screenwidth - 5 - p.middle, screenheight - 5 - p.top},
        };
        for (size_t i = 0; i < things.size(); i++)
            for (size_t j = i + 1; j < things.size(); j++)
                EXPECT_FALSE(overlap(things[i], things[j])) << things[i].what << " and " << things[j].what;

        std::vector<HudText> texts = hudtexts(s);
        ASSERT_EQ(texts.size(), 8u);
        std::vector<Box> drawn;
        // Each text must lie on screen, clear of the fixed areas and of every text before it;
        // because `drawn` grows as it goes, each pair of texts is checked once.
        for (const HudText &t : texts) {
            Box b{t.text, t.x, t.y, t.width, t.height};
            EXPECT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.w <= screenwidth && b.y + b.h <= screenheight) << b.what;
            for (const Box &other : things)
                EXPECT_FALSE(overlap(b, other)) << b.what << " covers " << other.what;
            for (const Box &other : drawn)
                EXPECT_FALSE(overlap(b, other)) << b.what << " covers " << other.what;
            drawn.push_back(b);
        }
        freegame(s);
    }
}

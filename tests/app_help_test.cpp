// The help page fits every screen shape, tall windows too: nothing runs into the right or bottom margin.
#include "app/help.h"
#include "gfx/display.h"
#include "gfx/present.h"
#include "platform/headless.h"
#include "text/text.h"
#include "tiles/tileset.h"

#include <gtest/gtest.h>

namespace {

TEST(Help, ThePageStaysInsideTheScreen)
{
    struct Case {
        int32_t w, h;
    } cases[] = {{640, 480}, {1024, 768}, {1280, 1024}, {1920, 1080}, {3840, 2160}, {2560, 1080}, {320, 240}, {800, 1280}};
    bool fonts = false;
    for (const Case &c : cases) {
        platformuseheadless(c.w, c.h, headless32);
        initgraphics(nullptr, 0, 0, "t", 3, true);
        if (!fonts)
            loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale");
        fonts = true;
        usescreenfont();
        maketileset(c.h / 25, c.h / 25);
        drawhelp();
        showbank();
        // The page's margin is a fortieth of the height; its outer half must be bare background.
        int32_t margin = c.h / 80, lit = 0;
        for (int32_t y = 0; y < c.h; y++)
            for (int32_t x = c.w - margin; x < c.w; x++)
                lit += headlesspixel(x, y) != 0x101828;
        for (int32_t y = c.h - margin; y < c.h; y++)
            for (int32_t x = 0; x < c.w; x++)
                lit += headlesspixel(x, y) != 0x101828;
        EXPECT_EQ(lit, 0) << c.w << "x" << c.h;
        // And there is a page.
        int32_t text = 0;
        for (int32_t y = 0; y < c.h; y++)
            for (int32_t x = 0; x < c.w / 4; x++)
                text += headlesspixel(x, y) != 0x101828;
        EXPECT_GT(text, 100) << c.w << "x" << c.h;
        freetileset();
    }
}

} // namespace

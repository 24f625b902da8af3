// Display set-up, banks and presenting on the headless backend.
#include "gfx/banks.h"
#include "gfx/display.h"
#include "gfx/draw.h"
#include "gfx/error.h"
#include "gfx/input.h"
#include "gfx/present.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Display, OpensTheHeadlessScreenAndDraws)
{
    platformuseheadless();
    initgraphics(nullptr, 0, 0, "t", 3, true);
    EXPECT_EQ(screenwidth, 640);
    EXPECT_EQ(screenheight, 480);
    EXPECT_EQ(colourmode, 3);
    EXPECT_EQ(headlessframes(), 1); // blankscreen shows one black frame
    fillrect(10, 10, 5, 5, 0xFF0000);
    cclb();
    EXPECT_EQ(headlessframes(), 2);
    EXPECT_EQ(headlesspixel(12, 12), 0xFF0000u);
    EXPECT_EQ(headlesspixel(9, 9), 0u);
}

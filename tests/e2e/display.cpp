// Opens the real window, draws a fixed picture of tiles, rectangles, lines and a blended line, and
// keeps showing it until Escape (or 60 seconds), so display.sh can check the screen's pixels. On the
// way out it prints what the keyboard and mouse did meanwhile, for the script to check the input.
#include "gfx/display.h"
#include "gfx/draw.h"
#include "gfx/input.h"
#include "gfx/present.h"
#include "gfx/blend.h"
#include "platform/platform.h"
#include "util/timer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// A 40 x 40 blue tile with a transparent 20 x 20 hole in the middle.
std::vector<unsigned char> holedtile()
{
    std::vector<unsigned char> tile(2 + 40 * 40 * 3);
    tile[0] = tile[1] = 40;
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++) {
            unsigned char *p = &tile[2 + (y * 40 + x) * 3];
            bool hole = x >= 10 && x < 30 && y >= 10 && y < 30;
            p[0] = hole ? 0x56 : 0xFF;
            p[1] = hole ? 0x34 : 0x00;
            p[2] = hole ? 0x12 : 0x00;
        }
    return tile;
}

void drawpicture(const Tile *tile)
{
    fillrect(100, 100, 200, 100, 0xFF0000);                  // solid red block
    drawrect(400, 100, 200, 100, 0x00FF00);                  // green outline, black inside
    fillrect(700, 100, 40, 40, 0xFFFF00);                    // yellow under the tile's hole
    drawtile(700, 100, tile);
    drawtile(-10, 300, tile);                                // clipped by the left edge
    drawtile(screenwidth - 20, screenheight - 20, tile);     // clipped by the bottom-right corner
    drawline(100, 400, 600, 400, 0xFFFFFF);                  // white, shallow
    drawline(100, 500, 300, 700, 0x00FFFF);                  // cyan, steep diagonal
    drawline(-50.5f, 950, 60, 1000, 0xFF00FF);               // magenta, starts off the screen
    screenline(100, 825, 700, 825, 0x0000FF);                // blue blended over the dark red band
    drawline(float(screenwidth - 30), float(screenheight - 5), float(screenwidth + 40),
             float(screenheight + 30), 0xFFFFFF);            // leaves by the bottom-right
}

} // namespace

int main()
{
    platformusewindow();
    static int instance;
    initgraphics(&instance, 0, 0, "Tessary display check", 3, true);
    setblendroutines();
    std::vector<unsigned char> tile = holedtile();

    // The background: a dark red band the blended line is drawn over.
    swapbanks();
    clearbank(0);
    fillrect(100, 800, 600, 50, 0x800000);
    swapbanks();

    bool told = false;
    std::string typed;
    bool seen[256] = {};
    uint32_t buttons = 0;
    double start = gettime();
    while (gettime() - start < 60) {
        drawpicture(tile.data());
        cclb();
        if (dealwithmessages() || keydown(VK_ESCAPE))
            break;
        typed += typedtext;
        typedtext[0] = 0;
        for (int k = 0; k < 256; k++)
            seen[k] = seen[k] || keydown(k);
        buttons |= mousebuttons;
        if (!told) {
            std::printf("ready %dx%d colourmode %d\n", screenwidth, screenheight, colourmode);
            std::fflush(stdout);
            told = true;
        }
    }
    std::printf("typed");
    for (unsigned char c : typed)
        std::printf(" %02X", c);
    std::printf("\nkeys");
    for (int k = 0; k < 256; k++)
        if (seen[k])
            std::printf(" %02X", k);
    std::printf("\nmouse %d %d %u\n", mousex, mousey, buttons);
    return 0;
}

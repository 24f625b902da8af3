#include "app/screenmode.h"

#include "app/options.h"
#include "game/draw.h"
#include "game/game.h"
#include "gfx/display.h"
#include "gfx/damage.h"
#include "gfx/draw.h"
#include "gfx/present.h"
#include "platform/platform.h"
#include "text/text.h"
#include "tiles/tileset.h"
#include "util/settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool windowed = false;
int32_t windowwidth = 1280, windowheight = 720;

void remember()
{
    char size[32];
    std::snprintf(size, sizeof size, "%dx%d", windowwidth, windowheight);
    setsetting("window", size);
    setsetting("fullscreen", windowed ? "0" : "1");
}

// A rectangle of the background bank as 0xRRGGBB values, row by row.
std::vector<uint32_t> grabback(int32_t x, int32_t y, int32_t w, int32_t h)
{
    std::vector<uint32_t> out;
    if (!backpixels || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > screenwidth || y + h > screenheight)
        return out;
    out.reserve(size_t(w) * size_t(h));
    for (int32_t r = 0; r < h; r++) {
        const unsigned char *p = backpixels + size_t(y + r) * size_t(backpitch) + size_t(x) * size_t(colourmode);
        for (int32_t c = 0; c < w; c++, p += colourmode)
            out.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
    return out;
}

// Puts a grabbed rectangle of sw x sh back into the background, scaled to w x h, nearest pixel.
void putback(const std::vector<uint32_t> &from, int32_t sw, int32_t sh, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (from.size() != size_t(sw) * size_t(sh) || from.empty() || !backpixels || w <= 0 || h <= 0 || x < 0 ||
        y < 0 || x + w > screenwidth || y + h > screenheight)
        return;
    for (int32_t r = 0; r < h; r++) {
        unsigned char *p = backpixels + size_t(y + r) * size_t(backpitch) + size_t(x) * size_t(colourmode);
        const uint32_t *row = from.data() + size_t(int64_t(r) * sh / h) * size_t(sw);
        for (int32_t c = 0; c < w; c++, p += colourmode) {
            uint32_t v = row[int64_t(c) * sw / w];
            p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
        }
    }
}

// The window F11 opens: the remembered size, shrunk (keeping its shape) to fit inside the screen's
// largest mode with room for a window frame, so it never opens larger than the screen.
void fitwindow(int32_t *w, int32_t *h)
{
    *w = windowwidth, *h = windowheight;
    int32_t roomw = 0, roomh = 0;
    for (int32_t i = 0, n = platformmodecount(); i < n; i++) {
        PlatformMode m = platformmode(i);
        roomw = imax(roomw, m.width), roomh = imax(roomh, m.height);
    }
    roomw = roomw * 19 / 20, roomh = roomh * 9 / 10; // the frame and a panel or two
    if (roomw <= 0 || roomh <= 0 || (*w <= roomw && *h <= roomh))
        return;
    double scale = std::min(double(roomw) / *w, double(roomh) / *h);
    *w = imax(minwindowwidth, int32_t(*w * scale) & ~1);
    *h = imax(minwindowheight, int32_t(*h * scale) & ~1);
}

// The best-smash panel's place on the current screen (as the board drawing lays it out).
void bestpanel(int32_t *x, int32_t *y, int32_t *w, int32_t *h)
{
    *x = int32_t(0.75 * screenwidth);
    *y = screenheight / 6;
    *w = screenwidth - 5 - *x;
    *h = screenheight - 5 - *y;
}

} // namespace

void choosescreen(const Options &o, int32_t *width, int32_t *height)
{
    int32_t w, h;
    if (parsewindowsize(getsetting("window"), &w, &h))
        windowwidth = w, windowheight = h;
    const char *fullscreen = getsetting("fullscreen");
    windowed = fullscreen && std::strcmp(fullscreen, "0") == 0;
    if (o.window >= 0) {
        windowed = o.window == 1;
        if (o.width > 0)
            windowwidth = o.width, windowheight = o.height;
        remember();
    }
    platformusewindow(windowed ? windowwidth : 0, windowed ? windowheight : 0);
    *width = windowed ? windowwidth : 0;
    *height = windowed ? windowheight : 0;
}

bool inwindow() { return windowed; }

void switchscreen()
{
    windowed = !windowed;
    int32_t w = windowwidth, h = windowheight;
    if (windowed)
        fitwindow(&w, &h); // while the display still lists its modes
    releasegraphics();
    platformusewindow(windowed ? w : 0, windowed ? h : 0);
    if (windowed) {
        screenwidth = w;
        screenheight = h;
    } else {
        choosemode(&screenwidth, &screenheight, colourmode);
    }
    directxsetup(colourmode);
    makebanks();
    setdrawtable();
    blankscreen(0);
    usescreenfont();
    remember();
}

void switchscreeningame(GameState &s)
{
    // The best smash's events are gone; its panel is carried over as a picture.
    int32_t x, y, w, h;
    bestpanel(&x, &y, &w, &h);
    std::vector<uint32_t> best = grabback(x + 1, y + 1, w - 2, h - 2);

    switchscreen();

    setcellsize(s, screenheight / s.rows);
    maketileset(s.cellw, s.cellh);
    swapbanks();
    drawboard(s);
    swapbanks();
    drawcurrentpanel(s);
    // Only the inside is scaled; the frame is drawn again, so no edge is lost or doubled.
    int32_t nx, ny, nw, nh;
    bestpanel(&nx, &ny, &nw, &nh);
    if (!best.empty()) {
        putback(best, w - 2, h - 2, nx + 1, ny + 1, nw - 2, nh - 2);
        swapbanks();
        drawrect(nx, ny, nw - 1, nh - 1, 0x808080);
        swapbanks();
    }
    damageall(); // the panel went into the background past the drawing routines
    copyback();  // the frame being drawn starts from the new background
}

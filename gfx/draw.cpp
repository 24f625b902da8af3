// Drawing routines for both pixel layouts, lines, the pointer and small numeric helpers.
#include "gfx/draw.h"

#include "gfx/blend.h"
#include "gfx/damage.h"
#include "gfx/keys.h"
#include "gfx/screen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

DrawTable drawtable;

namespace {

inline unsigned char *pixeladdress(int32_t x, int32_t y)
{
    return shadpixels + ptrdiff_t(y) * shadpitch + ptrdiff_t(x) * colourmode;
}

// Stores the three colour bytes; the fourth byte of a 4-byte pixel is left alone.
inline void putcolour(unsigned char *p, uint32_t colour)
{
    p[0] = static_cast<unsigned char>(colour);
    p[1] = static_cast<unsigned char>(colour >> 8);
    p[2] = static_cast<unsigned char>(colour >> 16);
}

template <int bytes>
void drawtilein(int32_t x, int32_t y, const Tile *tile)
{
    int32_t w = tile[0], h = tile[1];
    if (int64_t(x) + w <= 0 || int64_t(y) + h <= 0 || x >= screenwidth || y >= screenheight)
        return;
    const unsigned char *src = tile + 2;
    damage(x, y, w, h);
    for (int32_t r = 0; r < h; r++, src += 3 * w) {
        int32_t row = y + r;
        if (row < 0 || row >= screenheight)
            continue;
        unsigned char *line = shadpixels + ptrdiff_t(row) * shadpitch;
        const unsigned char *s = src;
        for (int32_t c = 0; c < w; c++, s += 3) {
            int32_t column = x + c;
            if (column < 0 || column >= screenwidth)
                continue;
            if (s[0] == 0x56 && s[1] == 0x34 && s[2] == 0x12)
                continue;
            unsigned char *d = line + ptrdiff_t(column) * bytes;
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
}

template <int bytes>
void fillrectin(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour)
{
    int64_t top = y > 0 ? y : 0;
    int64_t bottom = int64_t(y) + h < screenheight ? int64_t(y) + h : screenheight;
    if (top >= screenheight || bottom < 0)
        return;
    int64_t left = x, width = w;
    if (left < 0) {
        width += left;
        left = 0;
    }
    if (left + width < 0 || left >= screenwidth || width <= 0)
        return;
    int64_t run = width < screenwidth - left ? width : screenwidth - left;
    unsigned char b = static_cast<unsigned char>(colour), g = static_cast<unsigned char>(colour >> 8),
                  r = static_cast<unsigned char>(colour >> 16);
    damage(left, top, run, bottom - top);
    for (int64_t row = top; row < bottom; row++) {
        unsigned char *d = shadpixels + ptrdiff_t(row) * shadpitch + ptrdiff_t(left) * bytes;
        for (int64_t i = 0; i < run; i++, d += bytes) {
            d[0] = b;
            d[1] = g;
            d[2] = r;
        }
    }
}

template <int bytes>
void drawrectin(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour)
{
    int64_t right = int64_t(x) + w, bottom = int64_t(y) + h;
    if (w < 0 || h < 0 || x >= screenwidth || y >= screenheight || right < 0 || bottom < 0)
        return;
    int64_t top = y > 0 ? y : 0, last = bottom < screenheight - 1 ? bottom : screenheight - 1;
    int64_t first = x > 0 ? x : 0, end = right < screenwidth - 1 ? right : screenwidth - 1;
    auto at = [](int64_t px, int64_t py) { return shadpixels + ptrdiff_t(py) * shadpitch + ptrdiff_t(px) * bytes; };
    damage(x, y, int64_t(w) + 1, 1);
    damage(x, bottom, int64_t(w) + 1, 1);
    damage(x, y, 1, int64_t(h) + 1);
    damage(right, y, 1, int64_t(h) + 1);
    if (x >= 0)
        for (int64_t row = top; row <= last; row++)
            putcolour(at(x, row), colour);
    if (right < screenwidth)
        for (int64_t row = top; row <= last; row++)
            putcolour(at(right, row), colour);
    if (y >= 0)
        for (int64_t column = first; column <= end; column++)
            putcolour(at(column, y), colour);
    if (bottom < screenheight)
        for (int64_t column = first; column <= end; column++)
            putcolour(at(column, bottom), colour);
}

// Clips the segment to the screen with the slope of the unclipped segment; false when nothing is left.
bool clipline(float &x0, float &y0, float &x1, float &y1)
{
    // Coordinates that are not numbers or are infinite would defeat every comparison below.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return false;
    float dx = x1 - x0, dy = y1 - y0;
    float l = 0, r = float(screenwidth - 1), t = 0, b = float(screenheight - 1);
    if (x0 < l) {
        if (x1 < l)
            return false;
        y0 = y0 - (x0 - l) * dy / dx;
        x0 = l;
    } else if (x1 < l) {
        y1 = y1 - (x1 - l) * dy / dx;
        x1 = l;
    }
    if (x0 > r) {
        if (x1 > r)
            return false;
        y0 = y0 - (x0 - r) * dy / dx;
        x0 = r;
    } else if (x1 > r) {
        y1 = y1 - (x1 - r) * dy / dx;
        x1 = r;
    }
    if (y0 < t) {
        if (y1 < t)
            return false;
        x0 = x0 - (y0 - t) * dx / dy;
        y0 = t;
    } else if (y1 < t) {
        x1 = x1 - (y1 - t) * dx / dy;
        y1 = t;
    }
    if (y0 > b) {
        if (y1 > b)
            return false;
        x0 = x0 - (y0 - b) * dx / dy;
        y0 = b;
    } else if (y1 > b) {
        x1 = x1 - (y1 - b) * dx / dy;
        y1 = b;
    }
    return true;
}

// The clipped segment lies on the screen; this guard only stops a rounding slip at an edge (or a
// segment that passed beside a corner) from writing outside the bank.
inline bool onscreen(int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < screenwidth && y < screenheight; }

void solidpixel(int32_t x, int32_t y, uint32_t colour)
{
    if (onscreen(x, y))
        putcolour(pixeladdress(x, y), colour);
}

void blendedpixel(int32_t x, int32_t y, uint32_t colour)
{
    if (onscreen(x, y))
        screenpixel(x, y, colour);
}

// Steps 3 to 6 shared by both lines, on a clipped segment: true when the line was drawn; false for a
// shallow line, which each caller walks its own way, with dx, dy and endpoints ordered.
bool steporpoint(float &x0, float &y0, float &x1, float &y1, float &dx, float &dy, uint32_t colour,
                 void (*plot)(int32_t, int32_t, uint32_t))
{
    // The box of the clipped segment, a pixel wider all round for the steps' rounding.
    int64_t left = int64_t(std::floor(std::min(x0, x1))) - 1, top = int64_t(std::floor(std::min(y0, y1))) - 1;
    damage(left, top, int64_t(std::floor(std::max(x0, x1))) + 2 - left, int64_t(std::floor(std::max(y0, y1))) + 2 - top);
    dx = x1 - x0;
    dy = y1 - y0;
    if (dx * dx + dy * dy < 0.1f) {
        plot(int32_t(x0), int32_t(y0), colour);
        return true;
    }
    if (dx + dy < 0) {
        dx = -dx;
        dy = -dy;
        float tx = x0, ty = y0;
        x0 = x1;
        y0 = y1;
        x1 = tx;
        y1 = ty;
    }
    if (dy >= dx) {
        float s = dx / dy, x = x0;
        for (float y = y0; y <= y1; y += 1) {
            plot(int32_t(x), int32_t(y), colour);
            x += s;
        }
        return true;
    }
    return false;
}

} // namespace

void setdrawtable()
{
    setblendroutines();
    if (colourmode == 3)
        drawtable = {drawtilein<3>, fillrectin<3>, drawrectin<3>};
    else
        drawtable = {drawtilein<4>, fillrectin<4>, drawrectin<4>};
}

void drawline(float x0, float y0, float x1, float y1, uint32_t colour)
{
    float dx, dy;
    if (!clipline(x0, y0, x1, y1) || steporpoint(x0, y0, x1, y1, dx, dy, colour, solidpixel))
        return;
    float s = dy / dx, y = y0;
    for (float column = std::floor(x0); column <= x1; column += 1) {
        solidpixel(int32_t(column), int32_t(y), colour);
        y += s;
    }
}

void screenline(float x0, float y0, float x1, float y1, uint32_t colour)
{
    float dx, dy;
    if (!clipline(x0, y0, x1, y1) || steporpoint(x0, y0, x1, y1, dx, dy, colour, blendedpixel))
        return;
    float s = dy / dx, y = y0;
    for (float x = x0; x <= x1; x += 1) {
        blendedpixel(int32_t(x), int32_t(y), colour);
        y += s;
    }
}

void drawpointer()
{
    // Five pixels on a screen 700 high; on taller screens it grows with the height, lines included,
    // as the rest of the layout does.
    float k = screenheight > 700 ? float(screenheight) / 700.0f : 1.0f;
    int32_t thick = int32_t(k);
    float mx = float(mousex), my = float(mousey);
    for (int32_t d = 0; d < thick; d++) {
        drawline(mx, my + d, mx + 2 * k, my + d, 0xFFFFFF);
        drawline(mx + d, my, mx + d, my + 2 * k, 0xFFFFFF);
        drawline(mx + d, my, mx + 4 * k, my + 4 * k - d, 0xFFFFFF);
        drawline(mx, my + d, mx + 4 * k - d, my + 4 * k, 0xFFFFFF);
    }
}

int32_t imin(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t imax(int32_t a, int32_t b) { return a > b ? a : b; }
double dmin(double a, double b) { return b <= a ? b : a; }
double sq(double a) { return a * a; }
int32_t nonneg(int32_t a) { return a < 0 ? 0 : a; }

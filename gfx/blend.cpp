// Screen blending: one routine per pixel layout, the clipped single-pixel form and the glyph blit.
#include "gfx/blend.h"

#include "gfx/damage.h"
#include "gfx/screen.h"

#include <cstddef>

namespace {

inline unsigned char screen(unsigned char d, unsigned s)
{
    return static_cast<unsigned char>(255 - (((255 - unsigned(d)) * (255 - s)) >> 8));
}

template <int bytes>
void screenpixelin(int32_t x, int32_t y, uint32_t value)
{
    unsigned char *p = shadpixels + ptrdiff_t(y) * shadpitch + ptrdiff_t(x) * bytes;
    p[0] = screen(p[0], value & 0xFF);
    p[1] = screen(p[1], (value >> 8) & 0xFF);
    p[2] = screen(p[2], (value >> 16) & 0xFF);
}

// Blends one pixel in whatever layout the screen has; serves until setblendroutines chose the
// routine made for the colour mode.
void screenpixelanylayout(int32_t x, int32_t y, uint32_t value)
{
    unsigned char *p = shadpixels + ptrdiff_t(y) * shadpitch + ptrdiff_t(x) * colourmode;
    for (int k = 0; k < 3; k++)
        p[k] = screen(p[k], (value >> (8 * k)) & 0xFF);
}

} // namespace

void (*screenpixel)(int32_t x, int32_t y, uint32_t value) = screenpixelanylayout;

void screenplot(int32_t x, int32_t y, uint32_t value)
{
    if (value != 0 && uint32_t(x) < uint32_t(screenwidth) && uint32_t(y) < uint32_t(screenheight)) {
        damage(x, y, 1, 1);
        screenpixel(x, y, value);
    }
}

void blitglyph(int32_t x, int32_t y, const unsigned char *glyph, uint32_t colour)
{
    int32_t w = glyph[0], h = glyph[1];
    unsigned blue = colour & 0xFF, green = (colour >> 8) & 0xFF, red = (colour >> 16) & 0xFF;
    const unsigned char *src = glyph + 2;
    damage(x, y, w, h);
    for (int32_t gy = 0; gy < h; gy++, src += 3 * w) {
        int32_t row = y + gy;
        // The caller only blits glyphs whose box is on the screen; rows and columns off it are
        // skipped all the same, so an image larger than its box never writes outside the bank.
        if (row < 0 || row >= screenheight)
            continue;
        unsigned char *line = shadpixels + ptrdiff_t(row) * shadpitch;
        const unsigned char *s = src;
        for (int32_t gx = 0; gx < w; gx++, s += 3) {
            int32_t column = x + gx;
            if (column >= screenwidth)
                break;
            if (column < 0 || (s[0] == 0x56 && s[1] == 0x34 && s[2] == 0x12))
                continue;
            unsigned char *d = line + ptrdiff_t(column) * colourmode;
            d[0] = screen(d[0], (blue * s[0]) >> 8);
            d[1] = screen(d[1], (green * s[1]) >> 8);
            d[2] = screen(d[2], (red * s[2]) >> 8);
        }
    }
}

void setblendroutines()
{
    screenpixel = colourmode == 3 ? screenpixelin<3> : screenpixelin<4>;
}

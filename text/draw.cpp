// Drawing and measuring text in the current font.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "gfx/display.h"
#include "gfx/blend.h"
#include "text/font.h"
#include "text/text.h"

namespace {

// Letter spacing of the current font, fixed for a whole call.
int32_t spacing() { return (int32_t)std::floor(cellwidth * letterspacing + 0.5); }

bool iswhitespace(unsigned char c) { return c == 32 || (c >= 9 && c <= 13); }

// Draws glyph image img with its top-left at (x, y), pixel by pixel, only where it is on screen.
void plotglyph(int32_t x, int32_t y, const unsigned char *img, uint32_t colour)
{
    uint32_t r = (colour >> 16) & 255, g = (colour >> 8) & 255, b = colour & 255;
    int w = img[0], h = img[1];
    for (int gy = 0; gy < h; gy++) {
        int32_t sy = y + gy;
        if (sy < 0 || sy >= screenheight)
            continue;
        for (int gx = 0; gx < w; gx++) {
            int32_t sx = x + gx;
            if (sx < 0 || sx >= screenwidth)
                continue;
            const unsigned char *p = img + 2 + 3 * (gy * w + gx);
            if (p[0] == 0x56 && p[1] == 0x34 && p[2] == 0x12)
                continue;
            uint32_t v = (((r * p[2]) >> 8) << 16) | (((g * p[1]) >> 8) << 8) | ((b * p[0]) >> 8);
            screenplot(sx, sy, v);
        }
    }
}

} // namespace

int32_t glyphadvance(const FontSpec &s, int g)
{
    const FontRecord *base = s.font ? s.font : currentfont;
    if (!base || g < 0 || g >= glyphcount)
        return 0;
    double a = std::floor(base->glyphs[g][0] * (double)s.width * (1.0 + s.boldness) + 0.5);
    // A wild specification must not turn into an undefined conversion.
    if (!(a > -65536.0))
        return a != a ? 0 : -65536;
    return a < 65536.0 ? (int32_t)a : 65536;
}

int32_t textwidth(const char *text)
{
    if (!currentfont)
        return 10;
    if (!text)
        return 0;
    const FontSpec s = currentfont->spec;
    int32_t sp = spacing();
    int64_t w = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p && *p != 10) {
        unsigned char c = *p;
        if (c >= 1 && c <= 7) {
            p++;
            if (c == 2 || c == 5) {
                // Glyph references and style sequences carry binary bytes, zeros included.
                p += c;
            } else {
                // Bytes that only look like control sequences: never skip past the end.
                for (int k = 0; k < c && *p; k++)
                    p++;
            }
            continue;
        }
        w += glyphadvance(s, c) + sp;
        p++;
    }
    return (int32_t)std::clamp<int64_t>(w, INT32_MIN, INT32_MAX);
}

void drawtext(int32_t xstart, int32_t ystart, int32_t wrapright, const char *text, uint32_t colour)
{
    // The pen runs in 64 bits: a pen set far out by a style sequence must not overflow.
    int64_t x = xstart, y = ystart;
    if (!currentfont)
        return;
    if (!text)
        text = "NULL?";
    colour &= 0xFFFFFF;
    const int64_t x0 = x;
    const FontSpec s0 = currentfont->spec;
    FontSpec s1 = s0;
    const int32_t sp = spacing();
    int32_t pending = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        int g;
        if (*p == 2) {
            g = p[1] * 256 + p[2];
            p += 3;
            // Only 512 glyphs exist: a reference past them ends the text.
            if (g >= glyphcount)
                break;
        } else if (*p == 5) {
            int sub = p[1];
            uint32_t payload = p[2] | (uint32_t)p[3] << 8 | (uint32_t)p[4] << 16 | (uint32_t)p[5] << 24;
            p += 6;
            if (sub == 0) {
                colour = payload & 0xFFFFFF;
            } else if (sub == 1) {
                x = (int32_t)payload;
            } else if (sub == 2) {
                float f = (payload & 0xFFFF) / 256.0f;
                int32_t shift = (int16_t)(payload >> 16);
                s1.width = f * s0.width;
                s1.height = f * s0.height;
                y += pending;
                int32_t h = s0.font ? s0.font->maxheight : fontheight;
                pending = (shift * h + 128) / 256;
                y -= pending;
                usefontspec(s1);
            }
            continue;
        } else {
            g = *p++;
        }
        if (g == 10) {
            x = x0;
            y += fontheight + 1;
            continue;
        }
        int64_t nx = x + glyphadvance(s1, g) + sp;
        if (wrapright != 0 && g == 32) {
            // Break before a word that would cross wrapright; the space itself is not drawn.
            const unsigned char *e = p;
            while (*e && !iswhitespace(*e))
                e++;
            std::string word(reinterpret_cast<const char *>(p), e - p);
            // Padding keeps a control sequence cut off at the word's end inside the copy.
            word.append(8, '\0');
            if (x + textwidth(word.c_str()) > wrapright) {
                nx = x0;
                y += fontheight + 1;
            }
            x = nx;
            continue;
        }
        const unsigned char *img = currentfont->glyphs[g];
        if (x >= 0 && y >= 0 && nx <= screenwidth && y + fontheight <= screenheight)
            blitglyph((int32_t)x, (int32_t)y, img, colour);
        else if (x < screenwidth && y < screenheight && nx > 0 && y + fontheight > 0 && x > -65536 && y > -65536)
            plotglyph((int32_t)x, (int32_t)y, img, colour);
        x = nx;
    }
    usefontspec(s0);
}

// Rendering derived fonts: each glyph of the base font is copied, resampled, emboldened, slanted and
// trimmed, one glyph step at a time, so the job can be cut off and resumed between calls.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "text/font.h"
#include "util/timer.h"

// Builds each derived font's glyphs from its base font in four steps per glyph: copy and resample,
// thicken or thin, slant, then trim to the lit pixels. The steps work on 0..1 coverage read by
// glyphcoverage, and writeback turns results back into grey pixels, freeing the image it replaces.
// renderfonts drives the steps. It keeps the glyph and step reached in each font's spec (progress,
// phase) and the font reached in rendercursor, so one call advances all unfinished fonts in turn.
uint32_t rendercursor = 0;

namespace {

// Glyph sizes are bytes.
constexpr int maxglyphside = 255;

bool iskey(const unsigned char *p) { return p[0] == 0x56 && p[1] == 0x34 && p[2] == 0x12; }

// A size from a float, clamped into 1..255 (a NaN gives 1).
int clampside(double v)
{
    // The test is negated so that NaN, which fails every comparison, lands here; other values are
    // truncated, so 3.9 gives 3.
    if (!(v >= 1.0))
        return 1;
    return v >= maxglyphside ? maxglyphside : (int)v;
}

// A scale factor kept to a range that gives sound sizes and no division by zero.
float soundfactor(float f)
{
    // Non-finite factors give 1; negative, zero and tiny ones become 1/1024.
    if (!std::isfinite(f))
        return 1.0f;
    return std::clamp(f, 1.0f / 1024.0f, 1024.0f);
}

// Replaces glyph g of r by a grey image made from coverage c of size w x h.
void writeback(FontRecord *r, int g, int w, int h, const std::vector<float> &c)
{
    unsigned char *out = newglyph(w, h);
    for (int k = 0; k < w * h; k++) {
        float v = std::clamp(c[k], 0.0f, 1.0f);
        // Using 255.9 lets full coverage reach 255 and gives each byte an equal share of the
        // range, e.g. 0.5 gives 127; three equal bytes never form the transparent key.
        unsigned char b = (unsigned char)std::min(255.0f, std::floor(255.9f * v));
        out[2 + 3 * k] = out[3 + 3 * k] = out[4 + 3 * k] = b;
    }
    std::free(r->glyphs[g]);
    r->glyphs[g] = out;
}

// Area-averaging downscale for factors up to 1. A source pixel spans at most one target pixel, so
// it touches at most two columns and two rows, and its coverage is split at the boundary x1 or y1.
// Sizes are floor(side * factor) + 1, e.g. 20 at 0.5 gives 11.
void reduce(FontRecord *r, int g, float sx, float sy)
{
    const unsigned char *old = r->glyphs[g];
    int w = old[0], h = old[1];
    int nw = clampside(std::floor(w * sx) + 1), nh = clampside(std::floor(h * sy) + 1);
    std::vector<float> c = glyphcoverage(old);
    std::vector<float> acc((size_t)nw * nh, 0.0f);
    auto add = [&](int x, int y, float v) {
        if (x < nw && y < nh)
            acc[(size_t)y * nw + x] += v;
    };
    for (int j = 0; j < h; j++) {
        int y0 = (int)std::floor(j * sy), y1 = (int)std::floor((j + 1) * sy);
        // This is the share of source row j that lies inside target row y0, e.g. sy = 0.6 and j =
        // 1 span 0.6..1.2, so y1 = 1 and fy = 2/3.
        float fy = y1 / sy - j;
        for (int i = 0; i < w; i++) {
            float v = c[(size_t)j * w + i];
            if (v == 0.0f)
                continue;
            int x0 = (int)std::floor(i * sx), x1 = (int)std::floor((i + 1) * sx);
            float fx = x1 / sx - i;
            if (x0 == x1 && y0 == y1) {
                add(x0, y0, v);
            } else if (x0 == x1) {
                add(x0, y0, fy * v);
                add(x0, y1, (1 - fy) * v);
            } else if (y0 == y1) {
                add(x0, y0, fx * v);
                add(x1, y0, (1 - fx) * v);
            } else {
                add(x0, y0, fx * fy * v);
                add(x1, y0, (1 - fx) * fy * v);
                add(x0, y1, fx * (1 - fy) * v);
                add(x1, y1, (1 - fx) * (1 - fy) * v);
            }
        }
    }
    // The darkest result is scaled to full coverage; the 0.001 floor keeps an empty glyph empty
    // instead of dividing by zero.
    float m = 0.001f;
    for (float v : acc)
        m = std::max(m, v);
    // Digits and the upper glyph bank come out lighter: thin strokes there must stay legible.
    bool lighten = (g >= '0' && g <= '9') || (g >= 256 && g <= 383);
    for (float &v : acc)
        v = lighten ? std::pow(v / m, 5.0f / 9.0f) : v / m;
    writeback(r, g, nw, nh, acc);
}

// Sharp-edged upscale: a target pixel is inside when the bilinear interpolation of the source
// coverage at its centre exceeds 0.5, and pixels beyond the source read as empty. Centre x maps to
// (x + 0.5) / sx - 0.5, which puts source pixel centres at whole coordinates; sx = 2 maps pixel 3
// to 1.25.
void enlarge(FontRecord *r, int g, float sx, float sy)
{
    const unsigned char *old = r->glyphs[g];
    int w = old[0], h = old[1];
    int nw = clampside(std::floor(w * sx) + 1), nh = clampside(std::floor(h * sy) + 1);
    std::vector<float> c = glyphcoverage(old);
    auto at = [&](int i, int j) {
        return (i < 0 || j < 0 || i >= w || j >= h) ? 0.0f : c[(size_t)j * w + i];
    };
    auto inside = [&](float u, float v) {
        int i0 = (int)std::floor(u), j0 = (int)std::floor(v);
        float fx = u - i0, fy = v - j0;
        float p00 = at(i0, j0), p10 = at(i0 + 1, j0), p01 = at(i0, j0 + 1), p11 = at(i0 + 1, j0 + 1);
        return p00 + (p10 - p00) * fx + ((p01 - p00) + (p00 - p10 - p01 + p11) * fx) * fy > 0.5f;
    };
    constexpr int mark = 100;
    std::vector<int> t((size_t)nw * nh);
    for (int y = 0; y < nh; y++)
        for (int x = 0; x < nw; x++)
            t[(size_t)y * nw + x] = inside((x + 0.5f) / sx - 0.5f, (y + 0.5f) / sy - 0.5f) ? mark : 0;
    // Edges are supersampled 3 x 3. Working in place, a replaced neighbour differs from the mark,
    // so the counts spread through the inside too and only flat empty areas stay as they are.
    static const float offsets[3] = {1.0f / 6, 0.5f, 5.0f / 6};
    for (int x = 0; x < nw; x++)
        for (int y = 0; y < nh; y++) {
            int v = t[(size_t)y * nw + x];
            bool edge = (x > 0 && t[(size_t)y * nw + x - 1] != v) || (x < nw - 1 && t[(size_t)y * nw + x + 1] != v) ||
                        (y > 0 && t[(size_t)(y - 1) * nw + x] != v) || (y < nh - 1 && t[(size_t)(y + 1) * nw + x] != v);
            if (!edge)
                continue;
            int k = 0;
            for (float a : offsets)
                for (float b : offsets)
                    k += inside((x + a) / sx - 0.5f, (y + b) / sy - 0.5f);
            t[(size_t)y * nw + x] = k;
        }
    unsigned char *out = newglyph(nw, nh);
    for (int k = 0; k < nw * nh; k++) {
        // Marked pixels become 255 and edge counts become ninths: 3 of 9 samples gives 85. The
        // mark lies outside 0..9, so the two cases never mix.
        unsigned char b = t[k] == mark ? 255 : (unsigned char)std::floor(255.9f * t[k] / 9.0f);
        out[2 + 3 * k] = out[3 + 3 * k] = out[4 + 3 * k] = b;
    }
    std::free(r->glyphs[g]);
    r->glyphs[g] = out;
}

} // namespace

// Blue, green and red weigh 2:5:3 over 2550, which is the sum of the weights times 255, so white
// reads 1 and the key reads 0.
std::vector<float> glyphcoverage(const unsigned char *glyph)
{
    int n = glyph[0] * glyph[1];
    std::vector<float> c((size_t)n);
    for (int k = 0; k < n; k++) {
        const unsigned char *p = glyph + 2 + 3 * k;
        c[k] = iskey(p) ? 0.0f : (2 * p[0] + 5 * p[1] + 3 * p[2]) / 2550.0f;
    }
    return c;
}

void glyphcopy(const FontRecord *base, int g, FontRecord *r)
{
    if (base == r || !base)
        return;
    size_t n = glyphbytes(base->glyphs[g]);
    unsigned char *copy = static_cast<unsigned char *>(std::malloc(n));
    std::copy(base->glyphs[g], base->glyphs[g] + n, copy);
    std::free(r->glyphs[g]);
    r->glyphs[g] = copy;
}

void glyphscale(FontRecord *r, int g, float sx, float sy)
{
    sx = soundfactor(sx);
    sy = soundfactor(sy);
    // Mixed factors are split into two single-axis passes, enlarging first, because reduce and
    // enlarge each handle one direction. A factor of exactly 1 goes with the other axis, so (1,
    // 1.5) enlarges.
    if (sx > 1 && sy < 1) {
        glyphscale(r, g, sx, 1);
        glyphscale(r, g, 1, sy);
    } else if (sx < 1 && sy > 1) {
        glyphscale(r, g, 1, sy);
        glyphscale(r, g, sx, 1);
    } else if (sx <= 1 && sy <= 1) {
        reduce(r, g, sx, sy);
    } else {
        enlarge(r, g, sx, sy);
    }
}

void glyphbold(FontRecord *r, int g, float b)
{
    const unsigned char *old = r->glyphs[g];
    int w = old[0], h = old[1];
    if (!std::isfinite(b))
        return;
    // Thickening beyond the widest glyph the bytes can hold means nothing; keep the sizes sound.
    // In float, as FontSpec's fields are: boldness 0.05 on width 20 must give exactly t = 0.5.
    float t = std::clamp(r->maxwidth * b / 2.0f, -128.0f, 128.0f);
    // twice is the thickening in pixels, and the kernel has n + 1 taps of weight 1; a fractional
    // remainder goes to the last tap when n is odd and to the first when it is even. With maxwidth
    // 20 and boldness 0.075, twice = 1.5, the kernel is {0.5, 1, 1} and the width becomes w + 2;
    // boldness -0.075 gives w - 1.
    float twice = std::fabs(2 * t);
    int n = (int)std::ceil(twice);
    int nw = clampside(w + std::ceil(2 * t));
    std::vector<float> k((size_t)n + 1, 1.0f);
    float whole = std::floor(twice);
    if (twice != whole)
        k[n % 2 ? n : 0] = twice - whole;
    std::vector<float> c = glyphcoverage(old);
    std::vector<float> out((size_t)nw * h);
    int evenshift = ((int)whole % 2 == 0) ? 1 : 0;
    for (int y = 0; y < h; y++) {
        const float *row = &c[(size_t)y * w];
        float *o = &out[(size_t)y * nw];
        // Thickening smears each pixel rightwards over the taps, capped at 1.
        if (b >= 0) {
            std::fill(o, o + nw, 0.0f);
            for (int i = 0; i < w; i++)
                for (int j = 0; j <= n && i + j < nw; j++)
                    o[i + j] = std::min(1.0f, o[i + j] + k[j] * row[i]);
        } else {
            // Thinning lowers each pixel to the minimum of 1 - (1 - s) * k over its window, so
            // nearby empty pixels, including those past the row ends, erode it.
            std::fill(o, o + nw, 1.0f);
            for (int i = -n; i < w + n; i++) {
                float s = (i >= 0 && i < w) ? row[i] : 0.0f;
                for (int j = 0; j <= n; j++) {
                    int idx = i + j - n + evenshift;
                    if (idx >= 0 && idx < nw)
                        o[idx] = std::min(o[idx], 1 - (1 - s) * k[j]);
                }
            }
        }
    }
    writeback(r, g, nw, h, out);
}

// Shifts each row by |s| per row of distance from the bottom row (positive s, so the top leans
// right) or from the top row (negative s), and splits each pixel linearly between two columns.
void glyphskew(FontRecord *r, int g, float s)
{
    const unsigned char *old = r->glyphs[g];
    int w = old[0], h = old[1];
    if (!std::isfinite(s))
        return;
    double as = std::min(std::fabs((double)s), 1024.0);
    // These are the columns needed for the largest shift, rounded up once the fraction reaches
    // 0.25: h = 20 and s = 0.4 give 7.6, so 8.
    int extra = (int)std::clamp(std::floor((h - 1) * as + 0.75), 0.0, 1024.0);
    int nw = clampside(w + extra);
    std::vector<float> c = glyphcoverage(old);
    std::vector<float> out((size_t)nw * h, 0.0f);
    for (int y = 0; y < h; y++) {
        double o = s >= 0 ? (h - 1 - y) * as : y * as;
        float *row = &out[(size_t)y * nw];
        for (int x = 0; x < w; x++) {
            double p = x + o;
            int i = (int)std::floor(p);
            int i2 = std::min(i + 1, nw - 1);
            float f = (float)(p - i);
            float v = c[(size_t)y * w + x];
            // Pixels shifted past a width capped at 255 are dropped; sums above 1 are clamped by
            // writeback.
            if (i < nw) {
                row[i] += (1 - f) * v;
                row[i2] += f * v;
            }
        }
    }
    writeback(r, g, nw, h, out);
}

// Pixels at or below the threshold turn transparent in place. Empty columns are then cut from both
// sides and empty rows from the bottom, keeping at least one of each. With nothing above the
// threshold, the glyph keeps its size.
void glyphtrim(FontRecord *r, int g, float threshold)
{
    unsigned char *img = r->glyphs[g];
    int w = img[0], h = img[1];
    std::vector<float> c = glyphcoverage(img);
    bool any = false;
    for (int k = 0; k < w * h; k++) {
        if (c[k] <= threshold) {
            img[2 + 3 * k] = 0x56;
            img[3 + 3 * k] = 0x34;
            img[4 + 3 * k] = 0x12;
        } else {
            any = true;
        }
    }
    if (!any)
        return;
    auto lit = [&](int x, int y) { return c[(size_t)y * w + x] > threshold; };
    auto columnlit = [&](int x, int top, int bottom) {
        for (int y = top; y < bottom; y++)
            if (lit(x, y))
                return true;
        return false;
    };
    int left = 0, right = w, bottom = h;
    while (right - left > 1 && !columnlit(right - 1, 0, h))
        right--;
    while (right - left > 1 && !columnlit(left, 0, h))
        left++;
    auto rowlit = [&](int y) {
        for (int x = left; x < right; x++)
            if (lit(x, y))
                return true;
        return false;
    };
    // The top row always stays: every glyph keeps the top of its cell.
    while (bottom > 1 && !rowlit(bottom - 1))
        bottom--;
    if (left == 0 && right == w && bottom == h)
        return;
    int nw = right - left;
    unsigned char *out = newglyph(nw, bottom);
    for (int y = 0; y < bottom; y++)
        std::copy(img + 2 + 3 * ((size_t)y * w + left), img + 2 + 3 * ((size_t)y * w + right),
                  out + 2 + 3 * (size_t)y * nw);
    std::free(img);
    r->glyphs[g] = out;
}

// Each visit does one step of one glyph of an unfinished font, then moves to the next font. A full
// cycle of fontlist with no work ends the call, so all fonts are then complete; base fonts carry
// progress 512 and are passed over.
void renderfonts()
{
    uint32_t count = fontcount();
    if (count == 0)
        return;
    // The modulo keeps the cursor valid after fonts have been freed.
    uint32_t start = rendercursor % count;
    rendercursor = start;
    bool worked = false;
    while (gettime() < 9e99) {
        FontRecord *r = fontat(rendercursor);
        FontSpec &s = r->spec;
        if (s.progress < glyphcount) {
            // 81 is odd, so this visits each of the 512 glyphs once, in a spread-out order:
            // progress 0, 1 and 7 give glyphs 0, 81 and 55.
            int g = (s.progress * 81) & (glyphcount - 1);
            switch (s.phase) {
            case 0:
                glyphcopy(s.font, g, r);
                if (s.width != 1.0f || s.height != 1.0f)
                    glyphscale(r, g, s.width, s.height);
                break;
            case 1:
                if (s.boldness != 0.0f)
                    glyphbold(r, g, s.boldness);
                break;
            case 2:
                if (s.skew != 0.0f)
                    glyphskew(r, g, s.skew);
                break;
            default:
                glyphtrim(r, g, 0.25f);
                break;
            }
            if (s.phase < 3) {
                s.phase++;
            } else {
                s.phase = 0;
                s.progress++;
                // Metrics are refreshed every 32 glyphs, the last time at 512.
                if (s.progress % 32 == 0)
                    fontmetrics(r);
            }
            worked = true;
        }
        rendercursor = (rendercursor + 1) % count;
        if (rendercursor == start) {
            if (!worked)
                break;
            worked = false;
        }
    }
}

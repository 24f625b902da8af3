// Makes font.dat, the game's glyph file: makefont <TrueType font> <output file>.
//
// Every glyph is a full-height cell of the same height with one common baseline, so text lines up
// however the game scales it. A cell is exactly as wide as its ink (the pixels above a quarter
// coverage, which are what the game keeps of a scaled glyph), which starts at its left edge:
// the game adds the same letter spacing after every character, so the gaps between letters come out
// even at every size (and it trims empty columns off the left of scaled glyphs, so ink that started
// further right would jump about). Blank glyphs such as the space keep their advance less that spacing.
// Pixels are the file's grey ramp, 16 (black) to 39 (white), and 255 where the glyph has no ink.
//
// Byte codes 32..126 are ASCII, 128..255 Windows-1252, and 256..511 hold the extra symbols below.
// The output depends only on the font file, so every build writes the same bytes.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int glyphcount = 512;
// Cell height of the base font: the game's normal text on a 700-pixel-high screen.
constexpr int cellheight = 18;
// The game's letter spacing: 0.13 of the width of 'C' plus one, rounded.
constexpr double letterspacing = 0.13;
// Outlines are measured at this many times the final size.
constexpr int oversample = 16;
// Width in pixels of the grey ramp across every edge.
constexpr double rampwidth = 1.25;

// Windows-1252 bytes 128..159; 0 where the code page has no character.
const uint32_t cp1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Glyphs 256 onwards, in this order.
const uint32_t extras[] = {
    0x2190, 0x2191, 0x2192, 0x2193, 0x2194, 0x2195, 0x21D0, 0x21D2, // arrows
    0x00D7, 0x2022, 0x2605, 0x2606, 0x2665, 0x2666, 0x2663, 0x2660, // times, bullet, stars, suits
    0x2713, 0x2717, 0x25CF, 0x25CB, 0x25A0, 0x25A1, 0x25B2, 0x25BC, // ticks, shapes
    0x25C0, 0x25B6, 0x25C6, 0x25C7, 0x221E, 0x2248, 0x2260, 0x2264, // triangles, maths
    0x2265, 0x221A, 0x03C0, 0x03A9, 0x0394, 0x03A3, 0x03BC, 0x266A, // maths, Greek, notes
    0x266B, 0x263A, 0x263C, 0x2726, 0x2727, 0x2764, 0x2620, 0x2691, // faces, sparkles, flag
    0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074, 0x2075, 0x2076, 0x2077, // superscript digits
    0x2078, 0x2079, 0x2080, 0x2081, 0x2082, 0x2083, 0x2084, 0x2085, // subscript digits
    0x2086, 0x2087, 0x2088, 0x2089, 0x2153, 0x2154, 0x215B, 0x2116, // fractions, numero
};

uint32_t codepoint(int index)
{
    if (index >= 32 && index <= 126)
        return (uint32_t)index;
    if (index >= 128 && index < 160)
        return cp1252[index - 128];
    if (index >= 160 && index < 256)
        return (uint32_t)index;
    int e = index - 256;
    if (e >= 0 && e < (int)(sizeof extras / sizeof extras[0]))
        return extras[e];
    return 0;
}

struct Glyph {
    int advance = 0; // pixels, rounded
    int left = 0;    // bitmap_left
    int top = 0;     // bitmap_top
    int width = 0, rows = 0;
    std::vector<unsigned char> grey; // width * rows coverage levels 0..255
    bool present = false;
};

// The file's pixel for a coverage level: 255 (no ink) or the grey ramp 16..39.
unsigned char filelevel(unsigned char g)
{
    int k = (g * 23 + 127) / 255;
    return k == 0 ? 255 : (unsigned char)(16 + k);
}

// One dimension of the exact squared Euclidean distance transform (lower envelope of parabolas).
void distance1d(const std::vector<double> &f, std::vector<double> &d)
{
    int n = (int)f.size();
    std::vector<int> v((size_t)n);
    std::vector<double> z((size_t)n + 1);
    int k = 0;
    v[0] = 0;
    z[0] = -1e30;
    z[1] = 1e30;
    for (int q = 1; q < n; q++) {
        double s;
        for (;;) {
            s = ((f[q] + (double)q * q) - (f[v[k]] + (double)v[k] * v[k])) / (2.0 * q - 2.0 * v[k]);
            if (s > z[k] || k == 0)
                break;
            k--;
        }
        if (s <= z[k]) {
            // k == 0 and the new parabola is lower everywhere
            v[0] = q;
            z[0] = -1e30;
            z[1] = 1e30;
            continue;
        }
        k++;
        v[k] = q;
        z[k] = s;
        z[k + 1] = 1e30;
    }
    k = 0;
    for (int q = 0; q < n; q++) {
        while (z[k + 1] < q)
            k++;
        d[q] = (double)(q - v[k]) * (q - v[k]) + f[v[k]];
    }
}

// Distance from every pixel of a w x h grid to the nearest pixel where target holds.
std::vector<double> distances(const std::vector<bool> &target, int w, int h)
{
    const double far = 1e20;
    std::vector<double> grid((size_t)w * h);
    for (size_t k = 0; k < grid.size(); k++)
        grid[k] = target[k] ? 0.0 : far;
    std::vector<double> f, d;
    f.resize((size_t)h);
    d.resize((size_t)h);
    for (int x = 0; x < w; x++) {
        for (int y = 0; y < h; y++)
            f[y] = grid[(size_t)y * w + x];
        distance1d(f, d);
        for (int y = 0; y < h; y++)
            grid[(size_t)y * w + x] = d[y];
    }
    f.resize((size_t)w);
    d.resize((size_t)w);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++)
            f[x] = grid[(size_t)y * w + x];
        distance1d(f, d);
        for (int x = 0; x < w; x++)
            grid[(size_t)y * w + x] = std::sqrt(d[x]);
    }
    return grid;
}

// Renders glyph cp at em pixels per em: the outline is drawn oversample times larger, and each
// pixel's grey comes from its signed distance to that outline, a ramp rampwidth pixels wide. The
// game enlarges glyphs by interpolating grey levels and cutting at half: a ramp like this puts that
// cut exactly on the outline, so strokes keep their true width and curves stay smooth at any size.
bool render(FT_Face face, uint32_t cp, double em, Glyph &out)
{
    if (cp == 0)
        return false;
    FT_UInt index = FT_Get_Char_Index(face, cp);
    if (index == 0 && cp != 32)
        return false;
    FT_Set_Char_Size(face, 0, (FT_F26Dot6)std::lround(em * oversample * 64), 72, 72);
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_Bitmap &b = face->glyph->bitmap;
    out = Glyph();
    out.present = true;
    out.advance = (int)std::lround(face->glyph->advance.x / 64.0 / oversample);
    if (b.width == 0 || b.rows == 0)
        return true;

    // The outline as a binary picture with a margin wider than the ramp on every side.
    const int pad = (int)std::ceil(rampwidth * oversample) + oversample;
    int hw = (int)b.width + 2 * pad, hh = (int)b.rows + 2 * pad;
    std::vector<bool> inside((size_t)hw * hh, false), outside((size_t)hw * hh, true);
    for (int y = 0; y < (int)b.rows; y++)
        for (int x = 0; x < (int)b.width; x++)
            if (b.buffer[y * b.pitch + x] >= 128) {
                inside[(size_t)(y + pad) * hw + x + pad] = true;
                outside[(size_t)(y + pad) * hw + x + pad] = false;
            }
    std::vector<double> toinside = distances(inside, hw, hh), tooutside = distances(outside, hw, hh);
    // Top-left of the padded picture, in pixels of the game's size (x right, y up from the baseline).
    double hx0 = (face->glyph->bitmap_left - pad) / (double)oversample;
    double hy0 = (face->glyph->bitmap_top + pad) / (double)oversample;

    out.left = (int)std::floor(hx0);
    out.top = (int)std::ceil(hy0);
    out.width = (int)std::ceil((face->glyph->bitmap_left + (int)b.width + pad) / (double)oversample) - out.left;
    out.rows = out.top - (int)std::floor((face->glyph->bitmap_top - (int)b.rows - pad) / (double)oversample);
    out.grey.assign((size_t)out.width * out.rows, 0);
    for (int j = 0; j < out.rows; j++)
        for (int i = 0; i < out.width; i++) {
            // This pixel's centre in the padded picture.
            int hx = (int)std::floor((out.left + i + 0.5 - hx0) * oversample);
            int hy = (int)std::floor((hy0 - (out.top - j - 0.5)) * oversample);
            if (hx < 0 || hy < 0 || hx >= hw || hy >= hh)
                continue;
            size_t k = (size_t)hy * hw + hx;
            double d = inside[k] ? tooutside[k] - 0.5 : -(toinside[k] - 0.5);
            double c = std::clamp(0.5 + d / oversample / rampwidth, 0.0, 1.0);
            out.grey[(size_t)j * out.width + i] = (unsigned char)std::lround(c * 255);
        }
    return true;
}

// The ink columns of a glyph, first and one past the last: those with a pixel above a quarter
// coverage, which is what the game keeps of a scaled glyph (the fainter rim outside them goes).
void inkcolumns(const Glyph &g, int &first, int &last)
{
    first = g.width;
    last = 0;
    for (int x = 0; x < g.width; x++)
        for (int y = 0; y < g.rows; y++)
            if (g.grey[(size_t)y * g.width + x] > 64) {
                first = std::min(first, x);
                last = std::max(last, x + 1);
            }
}

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: makefont <font.ttf> <font.dat>\n");
        return 2;
    }
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[1], 0, &face) != 0) {
        std::fprintf(stderr, "makefont: cannot read %s\n", argv[1]);
        return 1;
    }
    // The largest em size at which every glyph fits the cell with the brighter half of its grey ramp
    // (the game's renderer drops coverage below a quarter anyway): start from the font's own ascent
    // and descent and shrink until accented capitals and descenders both fit. The bars, which reach
    // below the descenders, lose their bottom tip; the underscore is lifted into the cell instead.
    double upm = face->units_per_EM, high = 0, low = 0;
    for (int i = 0; i < glyphcount; i++) {
        uint32_t cp = codepoint(i);
        FT_UInt index = cp ? FT_Get_Char_Index(face, cp) : 0;
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0)
            continue;
        const FT_Glyph_Metrics &m = face->glyph->metrics;
        if (m.height == 0)
            continue;
        high = std::max(high, (double)m.horiBearingY);
        if (i != '_' && i != '|' && i != 0xA6)
            low = std::max(low, (double)(m.height - m.horiBearingY));
    }
    double em = cellheight * upm / (face->ascender - face->descender);
    int baseline = 0;
    for (;; em -= 0.05) {
        int above = (int)std::ceil(high * em / upm + rampwidth / 4);
        int below = (int)std::ceil(low * em / upm + rampwidth / 4);
        if (above + below <= cellheight || em < 8) {
            baseline = above;
            break;
        }
    }
    std::vector<Glyph> glyphs(glyphcount);
    for (int i = 0; i < glyphcount; i++)
        render(face, codepoint(i), em, glyphs[i]);
    // The underscore's lowest inked row goes on the cell's bottom row.
    Glyph &underscore = glyphs['_'];
    for (int j = underscore.rows - 1; j >= 0; j--) {
        bool inked = false;
        for (int i = 0; i < underscore.width; i++)
            inked |= filelevel(underscore.grey[(size_t)j * underscore.width + i]) != 255;
        if (inked) {
            underscore.top = std::max(underscore.top, j + 1 - (cellheight - baseline));
            break;
        }
    }

    // The letter spacing the game adds after every character: 0.13 of the width of 'C' plus one.
    int firstc, lastc;
    inkcolumns(glyphs['C'], firstc, lastc);
    int spacing = (int)std::floor((std::max(0, lastc - firstc) + 1) * letterspacing + 0.5);

    std::vector<unsigned char> file;
    int clipped = 0;
    for (int i = 0; i < glyphcount; i++) {
        const Glyph &g = glyphs[i];
        if (!g.present) {
            file.push_back(0);
            file.push_back(0);
            continue;
        }
        int first, last;
        inkcolumns(g, first, last);
        int ink = std::max(0, last - first);
        int w = std::clamp(ink > 0 ? ink : g.advance - spacing, 1, 255);
        file.push_back((unsigned char)w);
        file.push_back((unsigned char)cellheight);
        for (int y = 0; y < cellheight; y++) {
            int sy = y - (baseline - g.top);
            for (int x = 0; x < w; x++) {
                int sx = x + first;
                unsigned char v = 255;
                if (sy >= 0 && sy < g.rows && sx < last)
                    v = filelevel(g.grey[(size_t)sy * g.width + sx]);
                file.push_back(v);
            }
        }
        // Ink that the cell cannot hold is lost: count it.
        bool cut = false;
        for (int sy = 0; sy < g.rows; sy++) {
            int y = sy + (baseline - g.top);
            if (y >= 0 && y < cellheight)
                continue;
            for (int sx = 0; sx < g.width; sx++)
                cut |= filelevel(g.grey[(size_t)sy * g.width + sx]) != 255;
        }
        if (cut) {
            clipped++;
            if (std::getenv("MAKEFONT_VERBOSE"))
                std::fprintf(stderr, "glyph %d (U+%04X) is cut by the cell\n", i, codepoint(i));
        }
    }

    std::unique_ptr<FILE, FileCloser> out(std::fopen(argv[2], "wb"));
    if (!out || std::fwrite(file.data(), 1, file.size(), out.get()) != file.size()) {
        std::fprintf(stderr, "makefont: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("makefont: em %.2f px, baseline %d of %d, letter spacing %d, %d glyphs cut by the cell\n", em,
                baseline, cellheight, spacing, clipped);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}

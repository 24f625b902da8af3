// Makes font.dat, the game's glyph file: makefont <TrueType font> <output file>.
//
// Every glyph is a full-height cell of the same height with one common baseline, so text lines up
// however the game scales it. A cell is exactly as wide as its ink, which starts at its left edge:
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

bool render(FT_Face face, uint32_t cp, Glyph &out)
{
    if (cp == 0)
        return false;
    FT_UInt index = FT_Get_Char_Index(face, cp);
    if (index == 0 && cp != 32)
        return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_FORCE_AUTOHINT | FT_LOAD_TARGET_NORMAL) != 0)
        return false;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_Bitmap &b = face->glyph->bitmap;
    out.advance = (int)((face->glyph->advance.x + 32) >> 6);
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    out.width = (int)b.width;
    out.rows = (int)b.rows;
    out.grey.assign((size_t)out.width * out.rows, 0);
    for (int y = 0; y < out.rows; y++)
        for (int x = 0; x < out.width; x++)
            out.grey[(size_t)y * out.width + x] = b.buffer[y * b.pitch + x];
    out.present = true;
    return true;
}

// The ink columns of a glyph after the file's quantisation: first and one past the last.
void inkcolumns(const Glyph &g, int &first, int &last)
{
    first = g.width;
    last = 0;
    for (int x = 0; x < g.width; x++)
        for (int y = 0; y < g.rows; y++)
            if (filelevel(g.grey[(size_t)y * g.width + x]) != 255) {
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
    // The largest em size at which every glyph fits the cell: start from the font's own ascent and
    // descent and shrink until accented capitals and descenders both fit (the underscore, which sits
    // below the descenders, is lifted into the cell instead).
    double em = cellheight * (double)face->units_per_EM / (face->ascender - face->descender);
    std::vector<Glyph> glyphs(glyphcount);
    int baseline = 0;
    for (;; em -= 0.05) {
        FT_Set_Char_Size(face, 0, (FT_F26Dot6)std::lround(em * 64), 72, 72);
        int top = 0, bottom = 0;
        for (int i = 0; i < glyphcount; i++) {
            glyphs[i] = Glyph();
            if (!render(face, codepoint(i), glyphs[i]) || glyphs[i].rows == 0)
                continue;
            top = std::max(top, glyphs[i].top);
            if (i != '_')
                bottom = std::max(bottom, glyphs[i].rows - glyphs[i].top);
        }
        if (top + bottom <= cellheight || em < 8) {
            baseline = top;
            break;
        }
    }
    Glyph &underscore = glyphs['_'];
    underscore.top = std::max(underscore.top, underscore.rows - (cellheight - baseline));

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
        if (g.top > baseline || g.rows - g.top > cellheight - baseline) {
            clipped++;
            if (std::getenv("MAKEFONT_VERBOSE"))
                std::fprintf(stderr, "glyph %d (U+%04X) top %d bottom %d\n", i, codepoint(i), g.top, g.rows - g.top);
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

// The glyph file, font records, the font list and the current font.
#include "text/font.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "text/blend.h"
#include "text/text.h"

// Holds FontRecord pointers, registered through addfont and removed by freefont.
Array fontlist;
FontRecord *currentfont = nullptr;
// lastfontspec, fontheight and cellwidth are copied from the current font by makecurrentfont and
// reset by freefonts.
FontSpec lastfontspec = {nullptr, 1.0f, 1.0f, 0.0f, 0.0f, 0, 0};
uint8_t fontheight = 0;
uint8_t cellwidth = 0;

namespace {

// fontcount reports 0 until initfonts has set up fontlist, so freefonts never reads an
// uninitialised array.
bool fontsready = false;

// The fixed 256-entry colour table of the glyph file, as pixel bytes 0, 1, 2.
struct ColourTable {
    // Indices 0 to 15 take channel levels from bits 4, 2 and 1, at 1.0 with bit 8 set and 0.5
    // without, so 12 gives 255, 0, 0; index 8 is 0.25 on every channel (63); 16 to 39 are a
    // 24-step equal ramp; 40 to 255 are a 6 by 6 by 6 cube in steps of 0.2 (51), with 255 giving
    // 255 on every channel.
    unsigned char rgb[256][3];
    ColourTable()
    {
        for (int v = 0; v < 256; v++) {
            double t[3];
            if (v == 8) {
                t[0] = t[1] = t[2] = 0.25;
            } else if (v < 16) {
                const int bits[3] = {4, 2, 1};
                for (int k = 0; k < 3; k++)
                    t[k] = (v & bits[k]) ? ((v & 8) ? 1.0 : 0.5) : 0.0;
            } else if (v < 40) {
                t[0] = t[1] = t[2] = (v - 16) / 23.0;
            } else {
                t[0] = ((v - 40) % 6) * 0.2;
                t[1] = (((v - 40) / 6) % 6) * 0.2;
                t[2] = ((v - 40) / 36) * 0.2;
            }
            for (int k = 0; k < 3; k++)
                rgb[v][k] = (unsigned char)std::floor(255.4 * t[k]);
        }
    }
};

const ColourTable colourtable;

FontSpec basespec(FontRecord *f) { return FontSpec{f, 1.0f, 1.0f, 0.0f, 0.0f, glyphcount, 0}; }

FontRecord *newfont(const char *name)
{
    // calloc zeroes the record, so the name and glyph pointers start null before they are filled.
    FontRecord *f = static_cast<FontRecord *>(std::calloc(1, sizeof(FontRecord)));
    dupstring(&f->name, name ? name : "");
    return f;
}

void addfont(FontRecord *f) { arrayadd(&fontlist, &f); }

} // namespace

FontRecord *fontat(uint32_t i) { return arrayat<FontRecord *>(fontlist, i); }

uint32_t fontcount() { return fontsready ? fontlist.count : 0; }

unsigned char *newglyph(int w, int h)
{
    // A glyph is two header bytes, width and height, followed by three bytes per pixel, row by
    // row.
    unsigned char *g = static_cast<unsigned char *>(std::malloc(2 + (size_t)w * h * 3));
    g[0] = (unsigned char)w;
    g[1] = (unsigned char)h;
    return g;
}

unsigned char *placeholderglyph()
{
    unsigned char *g = newglyph(1, 1);
    g[2] = 0;
    g[3] = 0;
    g[4] = 0x80;
    return g;
}

size_t glyphbytes(const unsigned char *glyph) { return 2 + (size_t)glyph[0] * glyph[1] * 3; }

// Values 0 to 254 go through the colour table; 255 and anything out of range become the byte
// triple that plotglyph skips as transparent.
void filepixel(int v, unsigned char out[3])
{
    if (v < 0 || v > 254) {
        out[0] = 0x56;
        out[1] = 0x34;
        out[2] = 0x12;
        return;
    }
    std::memcpy(out, colourtable.rgb[v], 3);
}

void initfonts()
{
    if (fontsready)
        return;
    setblendroutines();
    arrayinit(&fontlist, sizeof(FontRecord *));
    fontsready = true;
}

// Glyphs are read in order, each as a width byte, a height byte and width times height table
// indices, so a 2 by 3 record takes 8 bytes.
FontRecord *buildfont(const unsigned char *bytes, size_t size, const char *name)
{
    FontRecord *f = newfont(name);
    size_t p = 0;
    bool ended = false;
    for (int i = 0; i < glyphcount; i++) {
        // A record cut short ends the file: it and everything after it are placeholders.
        if (!ended && (p + 2 > size || p + 2 + (size_t)bytes[p] * bytes[p + 1] > size))
            ended = true;
        if (ended) {
            f->glyphs[i] = placeholderglyph();
            continue;
        }
        int w = bytes[p], h = bytes[p + 1];
        p += 2;
        unsigned char *g = newglyph(w, h);
        for (int k = 0; k < w * h; k++)
            filepixel(bytes[p + k], g + 2 + 3 * k);
        p += (size_t)w * h;
        f->glyphs[i] = g;
    }
    // Metrics are computed only after every glyph slot is filled, because fontmetrics reads all of
    // them.
    fontmetrics(f);
    f->spec = basespec(f);
    // initfonts must come before addfont so fontlist is set up, and the first font built becomes
    // current.
    initfonts();
    addfont(f);
    if (!currentfont)
        makecurrentfont(f);
    return f;
}

FontRecord *emptyfont(const char *name)
{
    initfonts();
    FontRecord *f = newfont(name);
    addfont(f);
    for (int i = 0; i < glyphcount; i++)
        f->glyphs[i] = placeholderglyph();
    fontmetrics(f);
    f->spec = basespec(f);
    return f;
}

int loadfont(const char *filename, const char *fontname)
{
    size_t size = 0;
    unsigned char *bytes = readwholefile(filename, &size);
    // An empty file counts as failure: the result is 0 and an empty font of placeholders is
    // registered under the name instead.
    if (bytes && size > 0) {
        buildfont(bytes, size, fontname);
        std::free(bytes);
        return 1;
    }
    std::free(bytes);
    FontRecord *f = emptyfont(fontname);
    if (!currentfont)
        makecurrentfont(f);
    return 0;
}

void fontmetrics(FontRecord *f)
{
    int mw = 0, mh = 0;
    for (int i = 0; i < glyphcount; i++) {
        if (f->glyphs[i][0] > mw)
            mw = f->glyphs[i][0];
        if (f->glyphs[i][1] > mh)
            mh = f->glyphs[i][1];
    }
    f->maxwidth = (uint8_t)mw;
    f->maxheight = (uint8_t)mh;
    // The cell width is the width of 'C' plus one, wrapped to eight bits, so a 255-wide 'C' gives
    // 0.
    f->cellwidth = (uint8_t)((f->glyphs[(int)'C'][0] + 1) & 255);
}

FontRecord *clonefont(const FontRecord *f)
{
    // Each glyph is copied in full; the clone is registered but not made current.
    FontRecord *c = newfont(f->name);
    for (int i = 0; i < glyphcount; i++) {
        size_t n = glyphbytes(f->glyphs[i]);
        c->glyphs[i] = static_cast<unsigned char *>(std::malloc(n));
        std::memcpy(c->glyphs[i], f->glyphs[i], n);
    }
    c->maxwidth = f->maxwidth;
    c->maxheight = f->maxheight;
    c->cellwidth = f->cellwidth;
    c->spec = f->spec;
    initfonts();
    addfont(c);
    return c;
}

void renamefont(FontRecord *f, const char *name) { setstring(&f->name, name ? name : ""); }

void freefont(FontRecord *f)
{
    // Null and the current font are never freed; a font missing from the list is still released.
    if (!f || f == currentfont)
        return;
    int32_t i = arrayfind(&fontlist, &f);
    if (i >= 0)
        arrayremove(&fontlist, (uint32_t)i);
    for (int g = 0; g < glyphcount; g++)
        std::free(f->glyphs[g]);
    std::free(f->name);
    std::free(f);
}

void freefonts()
{
    // currentfont is cleared first so freefont will release that font too, and removing from the
    // end avoids moving any other entry.
    currentfont = nullptr;
    while (fontcount() > 0)
        freefont(fontat(fontcount() - 1));
    lastfontspec = FontSpec{nullptr, 1.0f, 1.0f, 0.0f, 0.0f, 0, 0};
    fontheight = 0;
    cellwidth = 0;
    rendercursor = 0;
}

void makecurrentfont(FontRecord *f)
{
    // Asking for the current font again does nothing, so a lastfontspec changed since then is not
    // reset to the font's spec.
    if (f == currentfont)
        return;
    currentfont = f;
    lastfontspec = f->spec;
    fontheight = f->maxheight;
    cellwidth = f->cellwidth;
}

// Font records: the glyph file, the list of all fonts, the current font, font specifications and
// the rendering of derived fonts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/array.h"

struct FontRecord;

// What a font is made of: a base font and the transformation applied to its glyphs.
// Compared and copied as a unit.
struct FontSpec {
    FontRecord *font; // base font whose glyphs are transformed
    float width;      // horizontal scale factor
    float height;     // vertical scale factor
    float skew;       // rightward shift per pixel of height, the top leaning right when positive
    float boldness;   // thickening as a fraction of the maximum glyph width
    int32_t progress; // glyphs the renderer has finished, 0..512 (512 = complete)
    int32_t phase;    // renderer step 0..3 of the glyph in hand
};

constexpr int glyphcount = 512;

// A glyph image has the Tile layout: width byte, height byte, 3 bytes per pixel (blue, green, red).
// The pixel bytes 0x56, 0x34, 0x12 are transparent; any other pixel is a grey coverage value.
struct FontRecord {
    unsigned char *glyphs[glyphcount]; // owned, never null
    uint8_t maxwidth;                  // largest glyph width
    uint8_t maxheight;                 // largest glyph height (fontheight while current)
    uint8_t cellwidth;                 // width of glyph 'C' plus 1: the letter spacing follows it
    char *name;                        // owned
    FontSpec spec;                     // a base font: {itself, 1, 1, 0, 0, 512, 0}
    uint32_t lastuse;                  // when findfont last chose it (derived fonts are dropped by it)
};

// Every font made, in order of creation (FontRecord pointers). Base fonts live for the whole run;
// derived fonts are dropped, least recently used first, when more than maxderivedfonts exist.
extern Array fontlist;
// The font text is drawn and measured with; null until the first font is made.
extern FontRecord *currentfont;
// The font specification last asked for through usefontspec (or the current font's own).
extern FontSpec lastfontspec;
// The current font's cellwidth, published beside fontheight.
extern uint8_t cellwidth;
// Letter spacing as a fraction of cellwidth.
constexpr double letterspacing = 0.13;
// Derived fonts kept at once (the game itself uses fewer than ten).
constexpr uint32_t maxderivedfonts = 16;
// Largest scale a derived font is made at: the game draws text at up to 2.5 times its base font.
constexpr float maxfontscale = 4.0f;
// Largest thickening or thinning a derived font is made with (the game uses up to 0.1); the cost of
// emboldening grows with it.
constexpr float maxfontboldness = 0.2f;
// Largest slant a derived font is made with, 45 degrees (italic is 0.4): a glyph grows by at most
// its height.
constexpr float maxfontskew = 1.0f;

// Font i of fontlist.
FontRecord *fontat(uint32_t i);
// Number of fonts made so far (0 before the first).
uint32_t fontcount();

// A new glyph image of w x h pixels (contents unset).
unsigned char *newglyph(int w, int h);
// The 1 x 1 dim dot that stands in for a missing glyph.
unsigned char *placeholderglyph();
// Bytes a glyph image takes, size bytes included.
size_t glyphbytes(const unsigned char *glyph);
// The colour table's pixel bytes for file pixel value v (0..254); 255 is transparent.
void filepixel(int v, unsigned char out[3]);

// One-time set-up: blend routines and the empty fontlist.
void initfonts();
// A font made from glyph-file bytes; appended to fontlist; current if there is none.
FontRecord *buildfont(const unsigned char *bytes, size_t size, const char *name);
// A font of 512 placeholders, appended to fontlist.
FontRecord *emptyfont(const char *name);
// Recomputes maxwidth, maxheight and cellwidth.
void fontmetrics(FontRecord *f);
// A deep copy with the same name and spec, appended to fontlist.
FontRecord *clonefont(const FontRecord *f);
// Replaces the name with a copy of name.
void renamefont(FontRecord *f, const char *name);
// Makes f current and publishes fontheight and cellwidth (nothing if already current).
void makecurrentfont(FontRecord *f);
// Frees a font that is not current and removes it from fontlist.
void freefont(FontRecord *f);
// Frees every font; nothing is current afterwards (a fresh start for tests and fuzzing).
void freefonts();

// The font spec a specification string asks for; may make an empty font when nothing is loaded.
FontSpec parsefontspec(const char *spec);
// Makes the font for spec current, unless spec equals lastfontspec.
void usefontspec(const FontSpec &spec);
// The best existing font for the request, or a newly made and fully rendered one. Scales, boldness
// and slants beyond maxfontscale, maxfontboldness and maxfontskew are served at those bounds.
FontRecord *findfont(const FontSpec &request);
// How well candidate serves request: 1 for identical, above 0 acceptable, -1000 other base font.
float fontmatch(const FontSpec &candidate, const FontSpec &request);
// True when all seven fields are equal bit for bit.
bool samefontspec(const FontSpec &a, const FontSpec &b);

// Renders every unfinished font in fontlist to completion, a glyph step at a time.
void renderfonts();
// Where the next rendering cycle starts in fontlist.
extern uint32_t rendercursor;
// Rendering steps on glyph g of the derived font r.
void glyphcopy(const FontRecord *base, int g, FontRecord *r);
void glyphscale(FontRecord *r, int g, float sx, float sy);
void glyphbold(FontRecord *r, int g, float boldness);
void glyphskew(FontRecord *r, int g, float skew);
void glyphtrim(FontRecord *r, int g, float threshold);
// The coverage (0..1) of each pixel of a glyph, row-major, width * height values.
std::vector<float> glyphcoverage(const unsigned char *glyph);

// The pen advance of glyph g in the font at the start of a text call (base widths, no spacing).
int32_t glyphadvance(const FontSpec &s, int g);

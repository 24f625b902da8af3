// Font specification strings and the choice of a font for them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

#include "text/font.h"
#include "text/text.h"
#include "util/timer.h"

// Turns specification strings of the form name:key=value:key into FontSpecs and chooses or makes
// the font for them. parsefontspec starts from the spec of the font named before the first colon
// and lets applysegment adjust it segment by segment. usefontspec and setfont skip work when
// nothing changed. findfont scores existing fonts with fontmatch; failing a match, it clones a
// base font, names it by its transform and renders it at once. FontSpecs are compared with memcmp,
// so the pointer and six 4-byte fields must leave no padding.
static_assert(sizeof(FontSpec) == sizeof(void *) + 6 * 4, "FontSpec is compared as a whole");

namespace {

// Longest name a derived font gets, in bytes.
constexpr size_t maxfontname = 995;

bool sameignoringcase(const char *a, size_t alen, const char *b)
{
    // Compares the first alen bytes of a with the whole of b, so a needs no terminator and can be
    // a name cut at a colon.
    size_t blen = std::strlen(b);
    if (alen != blen)
        return false;
    for (size_t i = 0; i < alen; i++)
        if (lowercase(charcode(a[i])) != lowercase(charcode(b[i])))
            return false;
    return true;
}

// The decimal number at the start of text (white space skipped; sign, fraction, exponent); 0 if none.
double leadingnumber(const std::string &text)
{
    size_t i = 0, n = text.size();
    // Only the prefix strtod should read is scanned, and an exponent is taken only when a digit
    // follows it. So "3px" reads 3, "2em" reads 2 and "0x10" reads 0; overflow such as 1e999 also
    // gives 0.
    while (i < n && (text[i] == ' ' || (text[i] >= 9 && text[i] <= 13)))
        i++;
    size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        i++;
    size_t digits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9')
        i++, digits++;
    if (i < n && text[i] == '.') {
        i++;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            i++, digits++;
    }
    if (digits == 0)
        return 0.0;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            j++;
        if (j < n && text[j] >= '0' && text[j] <= '9') {
            while (j < n && text[j] >= '0' && text[j] <= '9')
                j++;
            i = j;
        }
    }
    double v = std::strtod(text.substr(start, i - start).c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}

bool contains(const std::string &text, const char *unit) { return text.find(unit) != std::string::npos; }

// A factor from a value: percentages are divided by 100.
double factor(double v, const std::string &value) { return contains(value, "%") ? v / 100.0 : v; }

void applysegment(FontSpec &s, const std::string &key, bool hasvalue, const std::string &value)
{
    auto is = [&](const char *k) { return sameignoringcase(key.data(), key.size(), k); };
    double v = hasvalue ? leadingnumber(value) : 0.0;
    // Sizes in pixels are relative to the base font's largest glyph; never divide by zero.
    double h = s.font && s.font->maxheight ? s.font->maxheight : 1;
    double wm = s.font && s.font->maxwidth ? s.font->maxwidth : 1;
    bool px = contains(value, "px");
    // Keys match case-insensitively, and unknown keys are ignored. Pixel values are absolute sizes
    // measured against the base font's largest glyph: with maxheight 20, "size=30px" sets both
    // scales to 1.5, while "size=150%" multiplies them by 1.5. Boldness pixels count against
    // maxwidth, so "boldness=2px" with maxwidth 20 adds 0.1.
    if (is("normal")) {
        s = FontSpec{s.font, 1.0f, 1.0f, 0.0f, 0.0f, 0, 0};
    } else if (is("scale") || is("size")) {
        if (px) {
            s.width = s.height = (float)(v / h);
        } else {
            v = factor(v, value);
            s.width = (float)(s.width * v);
            s.height = (float)(s.height * v);
        }
    } else if (is("big")) {
        s.width *= 1.5f;
        s.height *= 1.5f;
    } else if (is("small")) {
        s.width /= 1.5f;
        s.height /= 1.5f;
    } else if (is("width")) {
        s.width = px ? (float)(v / h) : (float)(s.width * factor(v, value));
    } else if (is("height")) {
        s.height = px ? (float)(v / h) : (float)(s.height * factor(v, value));
    } else if (is("boldness")) {
        s.boldness = (float)(s.boldness + (px ? v / wm : factor(v, value)));
    } else if (is("demibold")) {
        s.boldness += 0.03f;
    } else if (is("bold")) {
        s.boldness += 0.05f;
        s.width *= 1.1f;
    } else if (is("black")) {
        s.boldness += 0.08f;
        s.width *= 1.2f;
    } else if (is("skew") || is("angle")) {
        if (px)
            s.skew = (float)(s.skew + v / h);
        else if (contains(value, "\xB0"))
            s.skew = (float)std::tan(v * std::numbers::pi / 180.0);
        else
            s.skew = (float)(s.skew + factor(v, value));
    } else if (is("italic")) {
        s.skew += 0.4f;
    }
}

// The request as far as the game can use it: beyond the bounds a font only costs time and memory.
FontSpec bounded(FontSpec r)
{
    // NaN scales fall back to 1 and NaN boldness or skew to 0; the rest are clamped to the bounds,
    // so width 10 becomes 4 and boldness -0.5 becomes -0.2.
    auto upto = [](float v, float lo, float hi) { return v != v ? 0.0f : std::fmax(lo, std::fmin(v, hi)); };
    r.width = r.width != r.width ? 1.0f : upto(r.width, -maxfontscale, maxfontscale);
    r.height = r.height != r.height ? 1.0f : upto(r.height, -maxfontscale, maxfontscale);
    r.boldness = upto(r.boldness, -maxfontboldness, maxfontboldness);
    r.skew = upto(r.skew, -maxfontskew, maxfontskew);
    return r;
}

uint32_t usestamp = 0;

// Makes room for one more derived font by freeing the least recently used one, never the current.
void dropleastused()
{
    uint32_t derived = 0;
    FontRecord *oldest = nullptr;
    for (uint32_t i = 0; i < fontcount(); i++) {
        FontRecord *f = fontat(i);
        if (f->spec.font == f)
            continue;
        derived++;
        if (f != currentfont && (!oldest || f->lastuse < oldest->lastuse))
            oldest = f;
    }
    // A font is freed only once 16 derived fonts exist, so the one the caller then adds keeps the
    // count at 16.
    if (derived >= maxderivedfonts && oldest)
        freefont(oldest);
}

void appendsuffix(std::string &name, const char *key, float value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, ":%s=%g", key, (double)value);
    name += buffer;
}

} // namespace

FontSpec parsefontspec(const char *text)
{
    if (!text)
        text = "";
    FontSpec s = {nullptr, 1.0f, 1.0f, 0.0f, 0.0f, 0, 0};
    const char *colon = std::strchr(text, ':');
    // The first font whose name matches the text before the first colon gives the starting spec,
    // so a derived font's transform is what the segments adjust. "normal:bold:size=150%" gives
    // width 1.65 and height 1.5.
    size_t namelen = colon ? (size_t)(colon - text) : std::strlen(text);

    for (uint32_t i = 0; i < fontcount(); i++)
        if (sameignoringcase(text, namelen, fontat(i)->name)) {
            s = fontat(i)->spec;
            break;
        }
    // Without a match, the current font's base is used, else a random font's base, else an empty
    // font named by the whole text.
    if (!s.font) {
        if (currentfont)
            s.font = currentfont->spec.font;
        else if (fontcount() > 0)
            s.font = fontat((uint32_t)randbelow((int32_t)fontcount()))->spec.font;
        else
            s.font = emptyfont(text);
    }

    while (colon) {
        const char *start = colon + 1;
        colon = std::strchr(start, ':');
        std::string segment = colon ? std::string(start, colon) : std::string(start);
        size_t eq = segment.find('=');
        if (eq == std::string::npos)
            applysegment(s, segment, false, std::string());
        else
            applysegment(s, segment.substr(0, eq), true, segment.substr(eq + 1));
    }
    return s;
}

// The comparison is bitwise: 0.0 and -0.0 differ, a NaN equals the same NaN bits, and progress and
// phase count too.
bool samefontspec(const FontSpec &a, const FontSpec &b) { return std::memcmp(&a, &b, sizeof(FontSpec)) == 0; }

void usefontspec(const FontSpec &spec)
{
    // lastfontspec holds the spec as asked, before findfont bounds it.
    if (samefontspec(spec, lastfontspec))
        return;
    FontRecord *f = findfont(spec);
    makecurrentfont(f);
    lastfontspec = spec;
}

void setfont(const char *spec)
{
    if (!spec)
        spec = "";
    // Only the whole string can match the current name, so any spec with segments is parsed.
    if (currentfont && sameignoringcase(spec, std::strlen(spec), currentfont->name))
        return;
    usefontspec(parsefontspec(spec));
}

float fontmatch(const FontSpec &a, const FontSpec &b)
{
    if (a.font != b.font)
        return -1000.0f;
    double wm = a.font ? a.font->maxwidth : 0, h = a.font ? a.font->maxheight : 0;
    const double step = std::log(1.05);
    // Each size error is the smaller of the ratio in 5% steps and the pixel difference of the
    // largest glyph in half pixels. Boldness counts in 0.02 units and skew in 0.05 units, while
    // size errors get half weight. With maxwidth 20, width 1.05 against 1 gives ew = 1 and a score
    // of 0.5.
    double ew = std::fmin(std::fabs(std::log((double)a.width / b.width)) / step,
                          std::fabs(wm * a.width - wm * b.width) / 0.5);
    double eh = std::fmin(std::fabs(std::log((double)a.height / b.height)) / step,
                          std::fabs(h * a.height - h * b.height) / 0.5);
    return (float)(1.0 - (std::fabs((double)a.boldness - b.boldness) / 0.02 + 0.5 * (ew + eh) +
                          std::fabs((double)a.skew - b.skew) / 0.05));
}

FontRecord *findfont(const FontSpec &asked)
{
    const FontSpec request = bounded(asked);
    FontRecord *best = nullptr, *donor = request.font;
    float bestscore = 0.0f, donorscore = -1.0e20f;
    // Fonts are scanned newest first, and strict comparisons send ties to the newest. best must
    // score above 0 and may be unfinished, while donor is the best fully rendered font of any
    // score.
    for (uint32_t i = fontcount(); i-- > 0;) {
        FontRecord *r = fontat(i);
        float s = fontmatch(r->spec, request);
        if (s > bestscore) {
            best = r;
            bestscore = s;
        }
        if (s > donorscore && r->spec.progress == glyphcount) {
            donor = r;
            donorscore = s;
        }
    }
    if (best) {
        best->lastuse = ++usestamp;
        return best;
    }

    // The clone supplies the record and the name; rendering then rebuilds every glyph from
    // n->spec.font.
    FontRecord *base = donor && donor->spec.font ? donor->spec.font : request.font;
    if (!base)
        base = emptyfont("");
    dropleastused();
    FontRecord *n = clonefont(base);
    n->spec = request;
    if (!n->spec.font)
        n->spec.font = base;
    n->spec.progress = 0;
    n->spec.phase = 0;
    std::string name = n->name;
    if (request.width != 1.0f)
        appendsuffix(name, "width", request.width);
    if (request.height != 1.0f)
        appendsuffix(name, "height", request.height);
    if (request.boldness != 0.0f)
        appendsuffix(name, "boldness", request.boldness);
    if (request.skew != 0.0f)
        appendsuffix(name, "skew", request.skew);
    if (name.size() > maxfontname)
        name.resize(maxfontname);
    renamefont(n, name.c_str());
    n->lastuse = ++usestamp;
    renderfonts();
    return n;
}

void derivefont(const char *spec, const char *name)
{
    FontRecord *f = findfont(parsefontspec(spec));
    // The found font is deep-copied under the given name and made its own base with an identity
    // transform, so later specs naming it transform its rendered glyphs.
    FontRecord *c = clonefont(f);
    renamefont(c, name);
    c->spec.font = c;
    c->spec.width = 1.0f;
    c->spec.height = 1.0f;
    c->spec.skew = 0.0f;
    c->spec.boldness = 0.0f;
}

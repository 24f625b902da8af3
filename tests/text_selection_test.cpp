// Font specification strings, font matching and the reuse or making of derived fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/display.h"
#include "text/font.h"
#include "text/text.h"

namespace {

// A base font whose glyphs are all 10 x 20 solid blocks: maximum width 10, height 20.
FontRecord *blockfont(const char *name)
{
    // Each record is 10, 20, then 10 x 20 = 200 values of 39.
    std::vector<unsigned char> bytes;
    for (int i = 0; i < glyphcount; i++) {
        bytes.push_back(10);
        bytes.push_back(20);
        bytes.insert(bytes.end(), 200, 39);
    }
    return buildfont(bytes.data(), bytes.size(), name);
}

class Specs : public ::testing::Test {
protected:
    static inline std::vector<unsigned char> pixels;
    static inline FontRecord *base = nullptr;
    static void SetUpTestSuite()
    {
        pixels.assign(64 * 64 * 4, 0);
        screenwidth = screenheight = 64;
        colourmode = 4;
        shadpixels = pixels.data();
        shadpitch = 64 * 4;
        base = blockfont("specbase");
    }
    // Resets the current font and the last request to base before each test, since setfont calls
    // in earlier tests leave other fonts current.
    void SetUp() override
    {
        makecurrentfont(base);
        lastfontspec = base->spec;
    }
};

} // namespace

TEST_F(Specs, ParsesEveryKey)
{
    // angle=30 without a following \xB0 byte or \xC2\xB0 pair is stored as the skew 30 itself;
    // with either, it is read as degrees and stored as its tangent.
    const float t30 = (float)std::tan(30 * 3.14159265358979 / 180);
    // The cases show how keys combine. Scales multiply (250% then 200% gives 5), bold multiplies
    // width by 1.1 and adds 0.05 boldness, and boldness values add (4% plus 0.01 gives 0.05). A
    // later angle replaces an earlier skew, and unknown keys are skipped. A px value divides by
    // the base's height 20 for scale, width, height and skew (5px wide gives 0.25, 2px skew gives
    // 0.1) but by its width 10 for boldness (2px gives 0.2). An unreadable or missing value gives
    // 0.
    struct Case {
        const char *spec;
        float width, height, skew, boldness;
    } cases[] = {
        {":", 1, 1, 0, 0},
        {"specbase", 1, 1, 0, 0},
        {"SpecBase:scale=2", 2, 2, 0, 0},
        {"no such font:scale=50%", 0.5f, 0.5f, 0, 0},
        {":scale=250%:scale=200%", 5, 5, 0, 0},
        {":size=0.8", 0.8f, 0.8f, 0, 0},
        {":scale=10px", 0.5f, 0.5f, 0, 0},
        {":scale=20px:scale=10px", 0.5f, 0.5f, 0, 0},
        {":big", 1.5f, 1.5f, 0, 0},
        {":small", 1 / 1.5f, 1 / 1.5f, 0, 0},
        {":width=50%:height=3", 0.5f, 3, 0, 0},
        {":width=5px:height=30px", 0.25f, 1.5f, 0, 0},
        {":boldness=2px", 1, 1, 0, 0.2f},
        {":boldness=4%:boldness=0.01", 1, 1, 0, 0.05f},
        {":demibold", 1, 1, 0, 0.03f},
        {":bold", 1.1f, 1, 0, 0.05f},
        {":bold:bold", 1.21f, 1, 0, 0.10f},
        {":bold:normal", 1, 1, 0, 0},
        {":black", 1.2f, 1, 0, 0.08f},
        {":angle=30", 1, 1, 30, 0},
        {":angle=30\xB0", 1, 1, t30, 0},
        {":skew=0.1:angle=30\xC2\xB0", 1, 1, t30, 0},
        {":skew=2px", 1, 1, 0.1f, 0},
        {":skew=10%", 1, 1, 0.1f, 0},
        {":italic", 1, 1, 0.4f, 0},
        {":bold:scale=80%", 0.88f, 0.8f, 0, 0.05f},
        {":scale= -2e-1", -0.2f, -0.2f, 0, 0},
        {":scale=abc", 0, 0, 0, 0},
        {":wobble=3:Scale=2", 2, 2, 0, 0},
        {":scale", 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        FontSpec s = parsefontspec(c.spec);
        EXPECT_EQ(s.font, base) << c.spec;
        EXPECT_NEAR(s.width, c.width, 1e-5) << c.spec;
        EXPECT_NEAR(s.height, c.height, 1e-5) << c.spec;
        EXPECT_NEAR(s.skew, c.skew, 1e-5) << c.spec;
        EXPECT_NEAR(s.boldness, c.boldness, 1e-5) << c.spec;
        // A font named in full lends its own spec, which is complete.
        bool named = c.spec[0] != ':' && std::strncmp(c.spec, "no such", 7) != 0;
        EXPECT_EQ(s.progress, named ? glyphcount : 0) << c.spec;
        EXPECT_EQ(s.phase, 0) << c.spec;
    }
}

TEST_F(Specs, MatchScores)
{
    // Scores run from 1 for equal specs down through 0 as they drift: 80% against 81% stays above
    // 0 and 80% against 90% falls below it. Specs of different fonts score -1000.
    FontSpec a = parsefontspec(":scale=80%"), b = parsefontspec(":scale=81%");
    EXPECT_FLOAT_EQ(fontmatch(a, a), 1.0f);
    EXPECT_GT(fontmatch(a, b), 0.0f);
    EXPECT_LT(fontmatch(a, parsefontspec(":scale=90%")), 0.0f);
    EXPECT_LT(fontmatch(a, parsefontspec(":bold:scale=80%")), 1.0f);
    FontSpec other = a;
    other.font = nullptr;
    EXPECT_EQ(fontmatch(other, a), -1000.0f);
    // progress and phase play no part
    FontSpec done = a;
    done.progress = glyphcount;
    done.phase = 2;
    EXPECT_FLOAT_EQ(fontmatch(done, a), 1.0f);
}

TEST_F(Specs, SuccessiveScalesStartFromTheBase)
{
    setfont(":scale=250%");
    EXPECT_FLOAT_EQ(currentfont->spec.width, 2.5f);
    // The second request starts again from base rather than from the 2.5 font, giving width 2
    // instead of 5.
    setfont(":scale=200%");
    EXPECT_FLOAT_EQ(currentfont->spec.width, 2.0f);
    EXPECT_EQ(currentfont->spec.font, base);
    EXPECT_EQ(currentfont->spec.progress, glyphcount);
    EXPECT_STREQ(currentfont->name, "specbase:width=2:height=2");
    EXPECT_EQ(fontheight, currentfont->maxheight);
    EXPECT_EQ(fontheight, 40); // 20 x 2 + 1, less the empty bottom row
}

TEST_F(Specs, NearbyRequestReusesAFont)
{
    setfont(":scale=80%");
    FontRecord *eighty = currentfont;
    uint32_t count = fontcount();
    // 81% scores above 0 against the 80% font, so that font is reused and none is added.
    // lastfontspec still records the 0.81 that was asked for.
    setfont(":scale=81%");
    EXPECT_EQ(currentfont, eighty);
    EXPECT_EQ(fontcount(), count);
    EXPECT_FLOAT_EQ(lastfontspec.width, 0.81f);
    // The same request again does no work at all.
    usefontspec(lastfontspec);
    EXPECT_EQ(fontcount(), count);
}

TEST_F(Specs, DerivedBaseFontIsCompleteAndNamed)
{
    uint32_t count = fontcount();
    // The copy at count + 1 becomes a base in its own right: its spec refers to itself at width 1,
    // and its glyphs are those of the derived font at count.
    derivefont("specbase:scale=1.5", "specnormal");
    ASSERT_EQ(fontcount(), count + 2); // the derived font and its renamed copy
    FontRecord *n = fontat(count + 1);
    EXPECT_STREQ(n->name, "specnormal");
    EXPECT_EQ(n->spec.font, n);
    EXPECT_EQ(n->spec.width, 1.0f);
    EXPECT_EQ(n->spec.progress, glyphcount);
    EXPECT_EQ(n->maxheight, 30); // 20 x 1.5 + 1, less the empty bottom row
    EXPECT_EQ(fontat(count)->glyphs['A'][0], n->glyphs['A'][0]);

    setfont("specnormal");
    EXPECT_EQ(currentfont, n);
    // Selecting the current font by its name changes nothing, not even the last request.
    FontSpec marker = lastfontspec;
    // setfont writes specs from parsefontspec, whose phase is 0, so a phase of 3 shows whether
    // lastfontspec was overwritten.
    marker.phase = 3;
    lastfontspec = marker;
    // Names match without regard to case, and selecting the font that is already current leaves
    // lastfontspec untouched.
    setfont("SPECNORMAL");
    EXPECT_TRUE(samefontspec(lastfontspec, marker));
    // ":" now means the new base at scale 1.
    setfont(":");
    EXPECT_EQ(currentfont, n);
}

TEST_F(Specs, DerivedNamesStayWithinTheirBound)
{
    std::string longname(990, 'x');
    FontRecord *f = blockfont(longname.c_str());
    makecurrentfont(f);
    // The derived name keeps the full 990-character base name as its start and is 995 characters
    // long.
    FontRecord *d = findfont(parsefontspec(":bold:italic:scale=300%"));
    EXPECT_NE(d, f);
    EXPECT_EQ(std::strlen(d->name), 995u);
    EXPECT_EQ(std::string(d->name).substr(0, 990), longname);
}

TEST_F(Specs, RequestsBeyondWhatTheGameUsesAreServedAtTheBounds)
{
    struct Case {
        const char *spec;
        float width, height, boldness, skew;
    } cases[] = {
        {":scale=1000", maxfontscale, maxfontscale, 0, 0},
        {":scale=1e30:scale=1e30", maxfontscale, maxfontscale, 0, 0},
        {":width=300:height=50%", maxfontscale, 0.5f, 0, 0},
        {":boldness=100", 1, 1, maxfontboldness, 0},
        {":boldness=-100px", 1, 1, -maxfontboldness, 0},
        {":skew=1e300:skew=1e300", 1, 1, 0, maxfontskew},
        {":angle=-60\xB0", 1, 1, 0, -maxfontskew},
        {":italic:italic", 1, 1, 0, 0.8f},
        // Took seconds to render: glyphs four times as tall, slanted by three times their height.
        {"units9\xC7" "ale:black:angle=60e+th=24px:height=100:", 1.2f, maxfontscale, 0.08f, maxfontskew},
        {":scale=250%:bold", 2.75f, 2.5f, 0.05f, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.spec);
        // Each over-large request is clamped to maxfontscale, maxfontboldness or maxfontskew, and
        // the clamped font must be found again by the same request. For example, two italics give
        // skew 0.8 and bold after 250% gives width 2.75.
        FontRecord *f = findfont(parsefontspec(c.spec));
        EXPECT_FLOAT_EQ(f->spec.width, c.width);
        EXPECT_FLOAT_EQ(f->spec.height, c.height);
        EXPECT_FLOAT_EQ(f->spec.boldness, c.boldness);
        EXPECT_FLOAT_EQ(f->spec.skew, c.skew);
        // The same request again finds that font.
        EXPECT_EQ(findfont(parsefontspec(c.spec)), f);
    }
}

TEST_F(Specs, ScaleSequenceInTextIsBounded)
{
    // 255.99 times the font, as a text's style sequence asks.
    const char text[] = "A\x05\x02\xff\xff\x00\x00" "B\0\0\0\0\0";
    // The sequence asks for a scale above maxfontscale. No font in the list may end with a height
    // beyond that bound, and the font current before the call must be current after it.
    drawtext(0, 0, 0, text, 0xffffff);
    for (uint32_t i = 0; i < fontcount(); i++)
        EXPECT_LE(fontat(i)->spec.height, maxfontscale) << fontat(i)->name;
    EXPECT_EQ(currentfont, base);
}

TEST_F(Specs, LeastRecentlyUsedDerivedFontsAreDropped)
{
    // Slants 0.1 apart, or boldness 0.03 apart, never stand in for each other.
    auto scaled = [](int k) {
        // k % 10 + 1 gives skews 0.1 to 1.0, and k / 10 gives boldness steps of 0.03. For example,
        // k = 13 gives skew 0.4 and boldness 0.03, so each k asks for a font no other k can share.
        return ":skew=" + std::to_string(0.1 * (k % 10 + 1)) + ":boldness=" + std::to_string(0.03 * (k / 10));
    };
    // Counts derived fonts, which are those whose spec names some other font as its base.
    auto derived = [] {
        uint32_t n = 0;
        for (uint32_t i = 0; i < fontcount(); i++)
            n += fontat(i)->spec.font != fontat(i);
        return n;
    };
    setfont(scaled(0).c_str());
    FontRecord *kept = currentfont;
    for (int k = 1; k <= (int)maxderivedfonts + 5; k++) {
        setfont(scaled(k).c_str());
        // Selecting scaled(0) after each new font keeps it the most recently used, so it is never
        // the one dropped.
        setfont(scaled(0).c_str()); // kept in use all along
        EXPECT_LE(derived(), maxderivedfonts);
    }
    EXPECT_EQ(derived(), maxderivedfonts);
    setfont(scaled(0).c_str());
    EXPECT_EQ(currentfont, kept);
    // The most recent ones are still there; the first ones made after it are gone.
    uint32_t count = fontcount();
    // The newest font is still in the list, so selecting it adds nothing.
    setfont(scaled((int)maxderivedfonts + 5).c_str());
    EXPECT_EQ(fontcount(), count);
    // scaled(1) was among the first dropped, so it is made again with skew 0.2. Another font is
    // dropped in its place, leaving the count and the number of derived fonts unchanged.
    setfont(scaled(1).c_str());
    EXPECT_FLOAT_EQ(currentfont->spec.skew, 0.2f);
    EXPECT_EQ(currentfont->spec.boldness, 0.0f);
    EXPECT_EQ(fontcount(), count);
    EXPECT_EQ(derived(), maxderivedfonts);
}

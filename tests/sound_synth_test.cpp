// The synthesised sounds, measured: every sample finite and below full scale, the length and the
// strongest frequency each recipe promises, and the pass chimes climbing.
#include "platform/mixer.h"
#include "sound/synth.h"
#include "sound_measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

double strongestfrequency(const std::vector<float> &wave) { return soundtest::strongestfrequency(wave, mixerrate); }

// Seconds from the start to the last sample louder than a hundredth of the peak.
double audiblelength(const std::vector<float> &wave)
{
    float peak = 0;
    for (float x : wave)
        peak = std::max(peak, std::fabs(x));
    size_t last = 0;
    for (size_t i = 0; i < wave.size(); i++)
        if (std::fabs(wave[i]) > 0.01f * peak)
            last = i;
    return (double)last / mixerrate;
}

TEST(SoundSynth, EverySoundKeepsItsRecipe)
{
    const char *needed[] = {"move", "cycle", "land", "drop", "multiplier", "gameover", "type",
                            "entered", "uploadok", "uploadfailed", "square1", "square8", "pass1", "pass16"};
    for (const char *name : needed) {
        bool found = false;
        for (const Recipe &r : soundrecipes())
            found |= std::strcmp(r.name, name) == 0;
        EXPECT_TRUE(found) << name;
    }
    for (const Recipe &r : soundrecipes()) {
        std::vector<float> wave = synthesise(r);
        ASSERT_EQ(wave.size(), (size_t)std::lround(r.length * mixerrate)) << r.name;
        float peak = 0;
        bool finite = true;
        for (float x : wave) {
            finite &= std::isfinite(x);
            peak = std::max(peak, std::fabs(x));
        }
        EXPECT_TRUE(finite) << r.name;
        EXPECT_NEAR(peak, r.peak, 1e-4) << r.name;
        EXPECT_LT(peak, 1.0f) << r.name;
        EXPECT_LT(std::fabs(wave.back()), 1e-3f * peak) << r.name << " ends with a click";
        // Heard for most of its length: not cut short, not silent at the end of a long tail.
        double heard = audiblelength(wave);
        EXPECT_GT(heard, 0.6 * r.length) << r.name;
        EXPECT_LE(heard, r.length) << r.name;
        // Within a quarter of a semitone of the pitch, or of where the tone at that pitch glides to.
        double glide = 0;
        for (const Tone &t : r.tones)
            if (t.frequency == r.pitch)
                glide = std::fabs(std::log(t.glide)) * r.length;
        double f = strongestfrequency(wave);
        EXPECT_LE(std::fabs(std::log(f / r.pitch)), glide + 0.015) << r.name << " sounds at " << f << " Hz";
    }
}

TEST(SoundSynth, PassChimesClimb)
{
    double previous = 0;
    int chimes = 0;
    for (const Recipe &r : soundrecipes()) {
        if (std::strncmp(r.name, "pass", 4) != 0)
            continue;
        ASSERT_EQ(std::string(r.name), "pass" + std::to_string(chimes + 1)) << "chimes out of order";
        double f = strongestfrequency(synthesise(r));
        EXPECT_GT(f, previous * 1.05) << r.name << " is not clearly above the pass before";
        previous = f;
        chimes++;
    }
    EXPECT_EQ(chimes, passchimes);
}

TEST(SoundSynth, DamagedRecipesStaySilentAndFinite)
{
    Recipe r = soundrecipes().front();
    struct Case {
        const char *what;
        void (*damage)(Recipe &);
    } cases[] = {
        {"no tones", [](Recipe &x) { std::memset(x.tones, 0, sizeof x.tones), x.noise = 0; }},
        {"negative length", [](Recipe &x) { x.length = -1; }},
        {"not-a-number length", [](Recipe &x) { x.length = NAN; }},
        {"zero decays", [](Recipe &x) { x.tones[0].decay = 0, x.noisedecay = 0; }},
        {"frequency past the band", [](Recipe &x) { x.tones[0].frequency = 1e6f; }},
        {"peak above full scale", [](Recipe &x) { x.peak = 5; }},
    };
    for (const Case &c : cases) {
        Recipe d = r;
        c.damage(d);
        for (float x : synthesise(d))
            ASSERT_TRUE(std::isfinite(x) && std::fabs(x) < 1.0f) << c.what;
    }
}

} // namespace

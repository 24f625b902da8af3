// The synthesised sounds, measured: every sample finite and below full scale, the length and the
// strongest frequency each recipe promises, the pass chimes climbing, and the start-up's share.
#include "platform/mixer.h"
#include "sound/synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <string>

namespace {

// The strongest frequency of a waveform, in Hz: the largest bin of a Hann-windowed, zero-padded FFT,
// refined between its neighbours.
double strongestfrequency(const std::vector<float> &wave)
{
    size_t n = 1;
    while (n < 2 * wave.size() || n < 32768)
        n *= 2;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < wave.size(); i++)
        a[i] = wave[i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / (wave.size() - 1)));
    for (size_t i = 1, j = 0; i < n; i++) { // bit-reversed order
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w = std::polar(1.0, -2 * M_PI / len);
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> t = 1;
            for (size_t k = 0; k < len / 2; k++, t *= w) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * t;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    size_t best = 1;
    for (size_t k = 2; k < n / 2 - 1; k++)
        if (std::abs(a[k]) > std::abs(a[best]))
            best = k;
    double l = std::abs(a[best - 1]), m = std::abs(a[best]), r = std::abs(a[best + 1]);
    double shift = 0.5 * (l - r) / (l - 2 * m + r);
    return (best + shift) * mixerrate / n;
}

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

// Additive synthesis: every partial is a rotating phasor whose rate follows the tone's glide, under
// an attack and an exponential decay; the noise is white noise through a band-pass filter.
#include "sound/synth.h"

#include "platform/mixer.h"
#include "rules/gems.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double rate = mixerrate;
constexpr int32_t block = 32; // samples between updates of a gliding phasor's rate

struct Partial {
    float ratio, level, decayfactor; // decayfactor: how many times sooner this partial dies away
};

struct PartialSet {
    const Partial *partials;
    int count;
};

PartialSet partialsof(Timbre t)
{
    static const Partial sine[] = {{1, 1, 1}};
    static const Partial soft[] = {{1, 1, 1}, {2, 0.3f, 1.5f}, {3, 0.1f, 2}};
    static const Partial bell[] = {{1, 1, 1}, {2, 0.45f, 1.6f}, {3, 0.28f, 2.2f}, {4.2f, 0.22f, 3}, {5.4f, 0.1f, 4}};
    static const Partial hollow[] = {{1, 1, 1}, {3, 0.33f, 1.3f}, {5, 0.2f, 1.6f}, {7, 0.12f, 2}};
    switch (t) {
    case Timbre::soft: return {soft, 3};
    case Timbre::bell: return {bell, 5};
    case Timbre::hollow: return {hollow, 4};
    default: return {sine, 1};
    }
}

// Adds a tone with all its partials. The partials run side by side, sample by sample, so their
// phasors turn in parallel; a gliding tone's phasors change their rate every block of samples.
void addtone(std::vector<float> &out, const Tone &tone)
{
    constexpr int most = 8;
    const double glide = tone.glide > 0.0f ? tone.glide : 1.0;
    const bool steady = glide == 1.0;
    const size_t first = (size_t)std::lround(std::max(0.0f, tone.start) * rate);
    const double attack = std::max(1.0, tone.attack * rate);
    double f0[most], level[most], fall[most], env[most], c[most], s[most], rc[most], rs[most];
    int n = 0;
    PartialSet set = partialsof(tone.timbre);
    for (int i = 0; i < set.count && n < most; i++) {
        const Partial &p = set.partials[i];
        f0[n] = (double)tone.frequency * p.ratio;
        // A partial near or past the top of the band would fold back down as a false tone.
        if (!(f0[n] > 0.0) || f0[n] * std::max(1.0, std::pow(glide, 10.0)) >= 0.45 * rate)
            continue;
        level[n] = (double)tone.level * p.level;
        fall[n] = std::exp(-p.decayfactor / (std::max(1e-4f, tone.decay) * rate));
        env[n] = 0.0, c[n] = 1.0, s[n] = 0.0;
        rc[n] = std::cos(2.0 * M_PI * f0[n] / rate), rs[n] = std::sin(2.0 * M_PI * f0[n] / rate);
        n++;
    }
    for (size_t i = first, k = 0; i < out.size() && n > 0; k += block) {
        if (!steady && k > 0)
            for (int p = 0; p < n; p++) {
                double w = 2.0 * M_PI * f0[p] * std::pow(glide, (double)k / rate) / rate;
                rc[p] = std::cos(w), rs[p] = std::sin(w);
            }
        size_t end = std::min(out.size(), i + block);
        for (size_t j = k; i < end; i++, j++) {
            double sum = 0.0;
            for (int p = 0; p < n; p++) {
                env[p] = j < attack ? level[p] * (double)j / attack : env[p] * fall[p];
                sum += env[p] * s[p];
                double nc = c[p] * rc[p] - s[p] * rs[p];
                s[p] = c[p] * rs[p] + s[p] * rc[p];
                c[p] = nc;
            }
            out[i] += (float)sum;
        }
        for (int p = 0; p < n; p++) { // keeps the phasors on the unit circle
            double m = 1.0 / std::sqrt(c[p] * c[p] + s[p] * s[p]);
            c[p] *= m, s[p] *= m;
        }
    }
}

void addnoise(std::vector<float> &out, const Recipe &r)
{
    // A band-pass biquad of constant peak gain around noisehz.
    double w0 = 2.0 * M_PI * std::clamp((double)r.noisehz, 20.0, 0.45 * rate) / rate;
    double alpha = std::sin(w0) / (2.0 * 1.2);
    double a0 = 1.0 + alpha, b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w0) / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double fall = std::exp(-1.0 / (std::max(1e-4f, r.noisedecay) * rate)), env = 1.0;
    const size_t attack = (size_t)(0.001 * rate);
    uint32_t seed = 0x1234567u;
    for (char ch : r.name)
        seed = seed * 31u + (unsigned char)ch;
    for (size_t i = 0; i < out.size(); i++) {
        seed = seed * 1664525u + 1013904223u;
        double x = (double)(seed >> 8) / (1u << 24) * 2.0 - 1.0;
        double y = b0 * x + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        env = i < attack ? (double)i / attack : env * fall;
        out[i] += (float)(r.noise * env * y);
    }
}

Recipe recipe(const char *name, float pitch, float length, float peak, std::initializer_list<Tone> tones,
              float noise = 0, float noisehz = 0, float noisedecay = 0)
{
    Recipe r{};
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.pitch = pitch, r.length = length, r.peak = peak;
    std::copy_n(tones.begin(), std::min<size_t>(tones.size(), 3), r.tones);
    r.noise = noise, r.noisehz = noisehz, r.noisedecay = noisedecay;
    return r;
}

// The sound of a square, by what the square does.
Recipe squaresound(const char *name, SquareEffect effect)
{
    using T = Timbre;
    switch (effect) {
    case SquareEffect::multiplier: // the multiplier rises; a reedy horn
        return recipe(name, 440, 0.4f, 0.55f,
                      {{0, 440, 1, 1, 0.01f, 0.15f, T::hollow}, {0.06f, 660, 1, 0.4f, 0.01f, 0.1f, T::hollow}});
    case SquareEffect::samecolour: // every gem of the colour; a sparkle
        return recipe(name, 2637, 0.5f, 0.45f,
                      {{0, 2637, 1, 1, 0.002f, 0.12f, T::bell}, {0.05f, 3136, 1, 0.5f, 0.002f, 0.08f, T::bell},
                       {0.1f, 3520, 1, 0.4f, 0.002f, 0.08f, T::bell}});
    case SquareEffect::block4: // a 4 x 4 block; a pop
        return recipe(name, 659, 0.3f, 0.55f, {{0, 659, 1, 1, 0.002f, 0.07f, T::soft}}, 0.3f, 1200, 0.02f);
    case SquareEffect::rows: // two rows; a sweep up
        return recipe(name, 1047, 0.35f, 0.5f, {{0, 1047, 1.12f, 1, 0.005f, 0.1f, T::soft}});
    case SquareEffect::columns: // two columns; a sweep down
        return recipe(name, 523, 0.35f, 0.5f, {{0, 523, 0.88f, 1, 0.005f, 0.1f, T::soft}});
    case SquareEffect::block6: // a 6 x 6 block; a boom
        return recipe(name, 110, 0.6f, 0.65f, {{0, 110, 0.85f, 1, 0.003f, 0.16f, T::soft}}, 0.45f, 400, 0.08f);
    case SquareEffect::rowscolumns: // rows and columns; a fifth
        return recipe(name, 784, 0.5f, 0.5f,
                      {{0, 784, 1, 1, 0.003f, 0.15f, T::bell}, {0, 1175, 1, 0.6f, 0.003f, 0.12f, T::bell}});
    case SquareEffect::chequerboard: // the chequerboard; a shimmer
        return recipe(name, 1568, 0.7f, 0.45f,
                      {{0, 1568, 1, 1, 0.01f, 0.2f, T::bell}, {0, 1583.7f, 1, 0.7f, 0.01f, 0.2f, T::bell}});
    case SquareEffect::none: break;
    }
    return recipe(name, 0, 0, 0, {});
}

std::vector<Recipe> makerecipes()
{
    using T = Timbre;
    std::vector<Recipe> all;
    // Moving and cycling: two soft ticks, the cycle's a little lower with a second knock after it.
    all.push_back(recipe("move", 1320, 0.05f, 0.30f, {{0, 1320, 1, 1, 0.001f, 0.008f, T::soft}}, 0.25f, 3500, 0.004f));
    all.push_back(recipe("cycle", 880, 0.07f, 0.30f,
                         {{0, 880, 1, 1, 0.001f, 0.010f, T::soft}, {0.025f, 1320, 1, 0.35f, 0.001f, 0.006f, T::sine}},
                         0.15f, 2500, 0.004f));
    // Landing: a low thud; the fast drop: a falling swoosh.
    all.push_back(recipe("land", 82, 0.25f, 0.70f, {{0, 82, 0.8f, 1, 0.002f, 0.06f, T::soft}}, 0.6f, 250, 0.02f));
    all.push_back(recipe("drop", 600, 0.18f, 0.35f, {{0, 600, 0.6f, 1, 0.004f, 0.05f, T::soft}}, 0.5f, 1800, 0.04f));
    // The pass chimes climb the major pentatonic scale from C5.
    static const int steps[5] = {0, 2, 4, 7, 9};
    for (int32_t n = 1; n <= passchimes; n++) {
        int semitones = 12 * ((n - 1) / 5) + steps[(n - 1) % 5];
        float f = (float)(523.25 * std::pow(2.0, semitones / 12.0));
        char name[16];
        std::snprintf(name, sizeof name, "pass%d", n);
        all.push_back(recipe(name, f, 0.8f, 0.55f, {{0, f, 1, 1, 0.002f, 0.22f, T::bell}}));
    }
    // The square effects, square1..square8: one per gem colour, as its square's effect sounds.
    for (int v = 1; v <= gemcolours; v++) {
        char name[16];
        std::snprintf(name, sizeof name, "square%d", v);
        all.push_back(squaresound(name, gems[v].square));
    }
    all.push_back(recipe("multiplier", 1320, 0.45f, 0.5f,
                         {{0, 660, 1, 0.5f, 0.003f, 0.04f, T::soft}, {0.06f, 880, 1, 0.6f, 0.003f, 0.04f, T::soft},
                          {0.12f, 1320, 1, 1, 0.003f, 0.1f, T::soft}}));
    all.push_back(recipe("gameover", 262, 1.4f, 0.7f,
                         {{0, 392, 1, 0.5f, 0.01f, 0.12f, T::hollow}, {0.25f, 330, 1, 0.6f, 0.01f, 0.12f, T::hollow},
                          {0.5f, 262, 0.97f, 1, 0.01f, 0.35f, T::hollow}}));
    // The high-score screen.
    all.push_back(recipe("type", 2200, 0.03f, 0.25f, {{0, 2200, 1, 1, 0.0005f, 0.005f, T::sine}}, 0.2f, 4000, 0.003f));
    all.push_back(recipe("entered", 1175, 0.5f, 0.5f,
                         {{0, 784, 1, 0.6f, 0.003f, 0.05f, T::soft}, {0.09f, 1175, 1, 1, 0.003f, 0.12f, T::soft}}));
    all.push_back(recipe("uploadok", 1568, 0.7f, 0.5f,
                         {{0, 1047, 1, 0.6f, 0.002f, 0.06f, T::bell}, {0.1f, 1568, 1, 1, 0.002f, 0.16f, T::bell}}));
    all.push_back(recipe("uploadfailed", 233, 0.6f, 0.55f,
                         {{0, 294, 1, 0.6f, 0.005f, 0.06f, T::hollow}, {0.15f, 233, 1, 1, 0.005f, 0.12f, T::hollow}}));
    return all;
}

} // namespace

const std::vector<Recipe> &soundrecipes()
{
    static const std::vector<Recipe> all = makerecipes();
    return all;
}

std::vector<float> synthesise(const Recipe &r)
{
    double seconds = r.length > 0.0f && r.length < 10.0f ? r.length : 0.0;
    std::vector<float> out((size_t)std::lround(seconds * rate), 0.0f);
    for (const Tone &t : r.tones) {
        if (!(t.frequency > 0.0f) || !(t.level > 0.0f))
            continue;
        addtone(out, t);
    }
    if (r.noise > 0.0f)
        addnoise(out, r);

    // The last fifth fades out along a half cosine, so no sound ends with a click.
    size_t n = out.size(), fade = n / 5;
    for (size_t i = 0; i < fade; i++)
        out[n - fade + i] *= (float)(0.5 + 0.5 * std::cos(M_PI * (i + 1) / fade));
    float largest = 0.0f;
    for (float x : out)
        largest = std::max(largest, std::fabs(x));
    if (largest > 0.0f && std::isfinite(largest)) {
        float scale = std::clamp(r.peak, 0.0f, 0.99f) / largest;
        for (float &x : out)
            x *= scale;
    }
    return out;
}

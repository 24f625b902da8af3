// The game's sounds as recipes (a few tones with envelopes and partials, and a burst of band-passed
// noise), and the synthesis that turns a recipe into a mono waveform at 48 kHz.
#pragma once
#include <cstdint>
#include <vector>

// The colour of a tone: which partials it has above its frequency.
enum class Timbre : uint8_t {
    sine,    // the frequency alone
    soft,    // the first three harmonics, falling off quickly
    bell,    // a bright inharmonic set; the higher partials die away sooner
    hollow,  // odd harmonics only, reedy
};

struct Tone {
    float start;      // seconds into the sound
    float frequency;  // Hz at the tone's start (0: no tone)
    float glide;      // frequency one second later over the frequency at the start (1: steady)
    float level;      // peak level before the sound is scaled to its peak
    float attack;     // seconds to full level
    float decay;      // seconds to fall to 1/e after the attack
    Timbre timbre;
};

struct Recipe {
    char name[16];
    float pitch;      // Hz: the strongest frequency in the sound
    float length;     // seconds
    float peak;       // the waveform's largest magnitude, below full scale
    Tone tones[3];
    float noise;      // level of the noise burst (0: none)
    float noisehz;    // centre of its band, Hz
    float noisedecay; // seconds to fall to 1/e
};

// The number of pass chimes: pass n above it sounds the highest.
constexpr int32_t passchimes = 16;

// Every sound the game plays: move, cycle, land, drop, pass1..pass16 (each higher than the one
// before), square1..square8 (one per gem colour), multiplier, gameover, type, entered, uploadok,
// uploadfailed.
const std::vector<Recipe> &soundrecipes();
// The waveform of a recipe: length * 48000 samples, its largest magnitude exactly peak, fading to
// silence at the end.
std::vector<float> synthesise(const Recipe &recipe);

// The sound mixer: a fixed set of voices, each a mono waveform with its own volume and pan, summed
// into 16-bit stereo. The game's thread queues sounds; the audio thread fills the output buffers.
//
// Nothing the audio thread runs allocates or locks: queued sounds pass through a ring of requests
// (one writer at a time), the gain, speed and pause are atomics the audio thread reads per buffer.
#pragma once
#include <atomic>
#include <cstdint>

constexpr int32_t mixerrate = 48000;  // samples per second of every waveform and of the output
constexpr int32_t mixervoices = 16;   // sounds that can sound at once
constexpr int32_t mixerqueue = 64;    // sounds that can wait for the next buffer

struct MixerVoice {
    const float *samples;  // null while the voice is free
    int32_t count;
    double position;       // in samples, fractional while the speed is not 1
    float left, right;     // gains of the two channels: volume and pan together
    uint64_t started;      // order of starting; the smallest of the busy voices is the oldest
};

struct MixerRequest {
    const float *samples;
    int32_t count;
    float left, right;
};

struct Mixer {
    MixerVoice voices[mixervoices] = {};
    uint64_t started = 0;                // voices started so far (audio thread)
    MixerRequest queue[mixerqueue] = {};
    std::atomic<uint32_t> head{0};       // requests written (game's thread)
    std::atomic<uint32_t> tail{0};       // requests taken (audio thread)
    std::atomic<float> gain{1.0f};       // master gain 0..1 over every voice; 0 is exact silence
    std::atomic<float> speed{1.0f};      // playback speed of every voice; 0 or less holds them silent
    std::atomic<bool> paused{false};     // holds every voice where it is, silent
};

// Queues a mono waveform (samples -1..1 at mixerrate, which must outlive its playing) at volume 0..1
// and pan -1 (left) .. 1 (right). False when the queue is full and the sound is dropped. One thread
// at a time.
bool mixerplay(Mixer &mixer, const float *samples, int32_t count, float volume, float pan);
// Fills frames stereo frames (left, right, left, ...): starts the queued sounds, mixes every busy
// voice and frees the voices that end. A queued sound takes a free voice, else the oldest one's; the
// same waveform queued twice for one buffer sounds once, at the louder volume. The audio thread.
void mixerfill(Mixer &mixer, int16_t *out, int32_t frames);
// Voices sounding now (the audio thread, or any thread while none fills).
int32_t mixerbusy(const Mixer &mixer);

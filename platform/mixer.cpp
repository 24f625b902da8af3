// The sound mixer: voices started from the request ring, summed in floating point, scaled and
// clamped to 16 bits.
#include "platform/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t chunk = 256; // frames mixed at a time on the stack

void start(Mixer &m, const MixerRequest &r, uint64_t firstofbuffer)
{
    MixerVoice *slot = nullptr;
    for (MixerVoice &v : m.voices) {
        // Squares of one colour in one pass ask for the same sound many times over: once is enough.
        if (v.samples == r.samples && v.started >= firstofbuffer) {
            v.left = std::max(v.left, r.left);
            v.right = std::max(v.right, r.right);
            return;
        }
        if (!slot && !v.samples)
            slot = &v;
    }
    if (!slot) {
        slot = &m.voices[0];
        for (MixerVoice &v : m.voices)
            if (v.started < slot->started)
                slot = &v;
    }
    *slot = MixerVoice{r.samples, r.count, 0.0, r.left, r.right, m.started++};
}

// Moves every busy voice on by frames at speed without sounding it.
void advance(Mixer &m, int32_t frames, double speed)
{
    for (MixerVoice &v : m.voices)
        if (v.samples) {
            v.position += frames * speed;
            if (v.position >= v.count)
                v.samples = nullptr;
        }
}

void mixvoice(MixerVoice &v, float *mix, int32_t frames, double speed)
{
    const float *s = v.samples;
    double p = v.position;
    for (int32_t i = 0; i < frames; i++, p += speed) {
        int32_t k = (int32_t)p;
        if (k >= v.count) {
            v.samples = nullptr;
            return;
        }
        float a = s[k], b = k + 1 < v.count ? s[k + 1] : 0.0f;
        float x = a + (b - a) * (float)(p - k);
        mix[2 * i] += x * v.left;
        mix[2 * i + 1] += x * v.right;
    }
    v.position = p;
    if (v.position >= v.count)
        v.samples = nullptr;
}

int16_t tosample(float x)
{
    float y = x * 32767.0f;
    if (!(y > -32768.0f)) // also catches not-a-number
        return y != y ? 0 : -32768;
    return y >= 32767.0f ? 32767 : (int16_t)std::lrint(y);
}

} // namespace

bool mixerplay(Mixer &m, const float *samples, int32_t count, float volume, float pan)
{
    if (!samples || count <= 0)
        return true;
    uint32_t head = m.head.load(std::memory_order_relaxed);
    if (head - m.tail.load(std::memory_order_acquire) >= (uint32_t)mixerqueue)
        return false;
    volume = std::clamp(volume, 0.0f, 1.0f);
    // Equal power across the stereo field: a centred sound has each channel at 1/sqrt(2).
    double angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0) * (M_PI / 4);
    m.queue[head % mixerqueue] =
        MixerRequest{samples, count, (float)(volume * std::cos(angle)), (float)(volume * std::sin(angle))};
    m.head.store(head + 1, std::memory_order_release);
    return true;
}

void mixerfill(Mixer &m, int16_t *out, int32_t frames)
{
    uint64_t firstofbuffer = m.started;
    uint32_t tail = m.tail.load(std::memory_order_relaxed), head = m.head.load(std::memory_order_acquire);
    for (; tail != head; tail++)
        start(m, m.queue[tail % mixerqueue], firstofbuffer);
    m.tail.store(tail, std::memory_order_release);

    float gain = m.gain.load(std::memory_order_relaxed);
    double speed = m.speed.load(std::memory_order_relaxed);
    bool held = m.paused.load(std::memory_order_relaxed) || !(speed > 0.0);
    if (held || !(gain > 0.0f)) {
        std::memset(out, 0, sizeof(int16_t) * 2 * (size_t)(frames > 0 ? frames : 0));
        if (!held)
            advance(m, frames, speed); // muted: the sounds go on unheard
        return;
    }
    gain = std::min(gain, 1.0f);
    float mix[2 * chunk];
    for (int32_t done = 0; done < frames; done += chunk) {
        int32_t n = std::min(chunk, frames - done);
        std::fill(mix, mix + 2 * n, 0.0f);
        for (MixerVoice &v : m.voices)
            if (v.samples)
                mixvoice(v, mix, n, speed);
        for (int32_t i = 0; i < 2 * n; i++)
            out[2 * done + i] = tosample(mix[i] * gain);
    }
}

int32_t mixerbusy(const Mixer &m)
{
    int32_t n = 0;
    for (const MixerVoice &v : m.voices)
        n += v.samples != nullptr;
    return n;
}

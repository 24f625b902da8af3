// The mixer: voices summed without wrapping, freed when they end, the oldest given up when all are
// busy, volume and pan per voice, the speed of the game clock, and exact silence.
#include "platform/mixer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Frames per fill. Each frame is a left and a right int16, so a full fill writes 960 values.
constexpr int32_t buffer = 480; // 10 ms

std::vector<float> constant(int32_t count, float value) { return std::vector<float>((size_t)count, value); }

// The output is interleaved stereo: the left value is at an even index and the right at the next
// odd one. Each call moves the mixer on by frames frames.
std::vector<int16_t> fill(Mixer &m, int32_t frames = buffer)
{
    std::vector<int16_t> out(2 * (size_t)frames, 12345); // anything the mixer fails to write shows
    mixerfill(m, out.data(), frames);
    return out;
}

bool silent(const std::vector<int16_t> &out)
{
    for (int16_t x : out)
        if (x != 0)
            return false;
    return true;
}

// The expected values follow from a 32767 full scale with rounding. At pan 0 each side gets 0.5 /
// sqrt(2) * 32767 ≈ 11585. At pan -1 the whole 0.5 * 32767 ≈ 16384 goes left.
TEST(Mixer, VolumeAndPanSetEachChannel)
{
    std::vector<float> wave = constant(1000, 0.5f);
    struct Case {
        float volume, pan;
        int16_t left, right;
    } cases[] = {
        {1.0f, 0.0f, 11585, 11585}, // equal power: 0.5 / sqrt(2) of full scale on each side
        {0.5f, 0.0f, 5792, 5792},
        {1.0f, -1.0f, 16384, 0},
        {1.0f, 1.0f, 0, 16384},
        {2.0f, 5.0f, 0, 16384},     // volume and pan are clamped
        {0.0f, 0.0f, 0, 0},
    };
    for (const Case &c : cases) {
        Mixer m;
        ASSERT_TRUE(mixerplay(m, wave.data(), (int32_t)wave.size(), c.volume, c.pan));
        std::vector<int16_t> out = fill(m, 100);
        EXPECT_EQ(out[0], c.left) << c.volume << " " << c.pan;
        EXPECT_EQ(out[1], c.right) << c.volume << " " << c.pan;
        // Index 198 is the left value of the 100th and last frame, so the level holds across the
        // whole fill.
        EXPECT_EQ(out[198], c.left);
    }
}

// With every voice at 0.99 of full scale, the sum lies far outside int16 range. Each output value
// must stop at 32767 or -32768 instead of wrapping to the other sign.
TEST(Mixer, FullVoicesSumWithoutWrapping)
{
    for (float sign : {1.0f, -1.0f}) {
        std::vector<std::vector<float>> waves;
        for (int i = 0; i < mixervoices; i++)
            waves.push_back(constant(2 * buffer, 0.99f * sign));
        Mixer m;
        for (auto &w : waves)
            mixerplay(m, w.data(), 2 * buffer, 1.0f, 0.0f);
        std::vector<int16_t> out = fill(m);
        // The waves are two buffers long and only one buffer has played, so no voice has ended
        // yet.
        EXPECT_EQ(mixerbusy(m), mixervoices);
        for (int16_t x : out)
            ASSERT_EQ(x, sign > 0 ? 32767 : -32768);
    }
}

// A 100-sample wave in a 480-frame fill: frame 99 still sounds, every frame from 100 on is zero,
// and the voice is freed within that same fill.
TEST(Mixer, EndedVoiceIsFreedAndSilent)
{
    std::vector<float> wave = constant(100, 0.5f);
    Mixer m;
    mixerplay(m, wave.data(), 100, 1.0f, 0.0f);
    std::vector<int16_t> out = fill(m);
    EXPECT_EQ(mixerbusy(m), 0);
    EXPECT_NE(out[2 * 99], 0);
    for (size_t i = 2 * 100; i < out.size(); i++)
        ASSERT_EQ(out[i], 0) << i;
    EXPECT_TRUE(silent(fill(m)));
}

// mixervoices + 2 sounds are started, so the two oldest, 0 and 1, must give way to sounds 2
// onward.
TEST(Mixer, OldestVoiceGivesWayWhenAllAreBusy)
{
    std::vector<std::vector<float>> waves;
    for (int i = 0; i <= mixervoices + 1; i++)
        waves.push_back(constant(10 * buffer, 0.01f));
    Mixer m;
    // Started one buffer apart, so none is merged with another and their age is clear.
    for (int i = 0; i <= mixervoices + 1; i++) {
        mixerplay(m, waves[(size_t)i].data(), 10 * buffer, 1.0f, 0.0f);
        fill(m, 1);
    }
    EXPECT_EQ(mixerbusy(m), mixervoices);
    // A voice is known by its samples pointer, which is why each wave is a separate vector.
    auto playing = [&](int i) {
        for (const MixerVoice &v : m.voices)
            if (v.samples == waves[(size_t)i].data())
                return true;
        return false;
    };
    EXPECT_FALSE(playing(0));
    EXPECT_FALSE(playing(1));
    for (int i = 2; i <= mixervoices + 1; i++)
        EXPECT_TRUE(playing(i)) << i;
}

// Three requests for the same samples before one fill become a single voice at the loudest volume,
// 1.0. It gives 11585, as in the pan test; the quieter requests don't lower it.
TEST(Mixer, SameSoundTwiceInOneBufferSoundsOnceAtTheLouderVolume)
{
    std::vector<float> wave = constant(1000, 0.5f);
    Mixer m;
    mixerplay(m, wave.data(), 1000, 0.5f, 0.0f);
    mixerplay(m, wave.data(), 1000, 1.0f, 0.0f);
    mixerplay(m, wave.data(), 1000, 0.25f, 0.0f);
    std::vector<int16_t> out = fill(m, 10);
    EXPECT_EQ(mixerbusy(m), 1);
    EXPECT_EQ(out[0], 11585);
    // In a later buffer it is a second voice.
    mixerplay(m, wave.data(), 1000, 1.0f, 0.0f);
    fill(m, 10);
    EXPECT_EQ(mixerbusy(m), 2);
}

// mixerplay refuses a request once mixerqueue requests wait unread. A fill takes them off the
// queue, so the next request is accepted again.
TEST(Mixer, QueueFullDropsTheSound)
{
    std::vector<float> wave = constant(10, 0.5f);
    Mixer m;
    for (int i = 0; i < mixerqueue; i++)
        ASSERT_TRUE(mixerplay(m, wave.data(), 10, 1.0f, 0.0f));
    EXPECT_FALSE(mixerplay(m, wave.data(), 10, 1.0f, 0.0f));
    fill(m);
    EXPECT_TRUE(mixerplay(m, wave.data(), 10, 1.0f, 0.0f));
}

// Every case must give exact zeros while the voice stays busy. Even a gain of 1e-9 must round to
// zero.
TEST(Mixer, SilenceIsExact)
{
    std::vector<float> wave = constant(100 * buffer, 0.9f);
    struct Case {
        const char *what;
        float gain;
        bool paused;
        float speed;
    } cases[] = {
        {"gain 0", 0.0f, false, 1.0f},
        {"paused", 1.0f, true, 1.0f},
        {"speed 0", 1.0f, false, 0.0f},
        {"tiny gain", 1e-9f, false, 1.0f},
    };
    for (const Case &c : cases) {
        Mixer m;
        mixerplay(m, wave.data(), (int32_t)wave.size(), 1.0f, 0.3f);
        m.gain = c.gain, m.paused = c.paused, m.speed = c.speed;
        EXPECT_TRUE(silent(fill(m))) << c.what;
        EXPECT_EQ(mixerbusy(m), 1) << c.what;
    }
}

// The ramp has sample i = i / 1920. The first fill plays 0..479, and the paused fills hold it. The
// next fill starts at 480, giving 32767 * 480 / 1920 ≈ 8192. Gain 0 uses up 960..1439 unheard, so
// the next fill starts at 1440 (≈ 24575), and one more frame ends the voice. Pan -1 puts it all on
// the left, in out[0].
TEST(Mixer, PauseHoldsAndMuteLetsTimeGoOn)
{
    std::vector<float> wave(4 * buffer);
    for (size_t i = 0; i < wave.size(); i++)
        wave[i] = (float)i / wave.size();
    Mixer m;
    mixerplay(m, wave.data(), (int32_t)wave.size(), 1.0f, -1.0f);
    fill(m);
    m.paused = true;
    fill(m);
    fill(m);
    m.paused = false;
    std::vector<int16_t> out = fill(m); // goes on from the second buffer's first sample
    EXPECT_EQ(out[0], (int16_t)std::lrint(32767.0 * buffer / wave.size()));
    m.gain = 0.0f;
    fill(m); // the third buffer passes unheard
    m.gain = 1.0f;
    out = fill(m);
    EXPECT_EQ(out[0], (int16_t)std::lrint(32767.0 * 3 * buffer / wave.size()));
    fill(m, 1);
    EXPECT_EQ(mixerbusy(m), 0);
}

TEST(Mixer, SpeedStretchesTheSound)
{
    std::vector<float> wave = constant(100, 0.5f);
    for (float speed : {0.1f, 0.5f, 2.0f}) {
        Mixer m;
        m.speed = speed;
        mixerplay(m, wave.data(), 100, 1.0f, 0.0f);
        std::vector<int16_t> out = fill(m, 2000);
        int32_t sounding = 0;
        // Only left values, at even indices, are counted, so each frame counts once.
        for (size_t i = 0; i < out.size(); i += 2)
            sounding += out[i] != 0;
        EXPECT_NEAR(sounding, 100 / speed, 2) << speed;
        EXPECT_EQ(mixerbusy(m), 0);
    }
}

// One thread queues 3000 sounds while the audio thread keeps filling. started must equal accepted
// and head must equal tail, so no request is lost or started twice.
TEST(Mixer, EveryQueuedSoundStartsOnceWhileAnotherThreadFills)
{
    // Distinct waveforms, so none is merged with another: every accepted request is one start.
    std::vector<std::vector<float>> waves(3000, constant(5, 0.1f));
    Mixer m;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<int16_t> out(2 * 64);
        while (!done.load())
            mixerfill(m, out.data(), 64);
        // This last fill takes the requests queued after the loop's final fill.
        mixerfill(m, out.data(), 64);
    });
    uint64_t accepted = 0;
    for (auto &w : waves)
        accepted += mixerplay(m, w.data(), 5, 1.0f, 0.0f);
    done = true;
    audio.join();
    EXPECT_GT(accepted, 0u);
    EXPECT_EQ(m.started, accepted);
    EXPECT_EQ(m.head.load(), m.tail.load());
}

} // namespace

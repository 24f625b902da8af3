// Sound output: the waveforms kept by name and the mixer that plays them, fed to the real window's
// sound device (sdlaudio.cpp for SDL) from its own thread; the headless backend's record of plays.
#include "platform/headless.h"

#include "platform/backend.h"
#include "platform/mixer.h"
#include "util/timer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int32_t recordlimit = 10000;

// The mixer outlives everything (its destructor does nothing), and the waveforms are never freed, so
// the audio thread cannot read freed memory however the process ends.
Mixer mixer;
std::map<std::string, std::vector<float>> &bank = *new std::map<std::string, std::vector<float>>;
std::mutex queuing; // only between threads that play sounds; the audio thread never takes it

int opened = -1; // -1 not tried, 0 no device, 1 heard
float gain = 1.0f;
double speed = 1.0;
bool paused = false;
std::vector<HeadlessSound> record;

bool headless() { return platformbackend == &headlessbackend; }

void fill(int16_t *out, int32_t frames) { mixerfill(mixer, out, frames); }

bool openaudio()
{
    std::string why = platformbackend->openaudio(fill);
    if (!why.empty())
        std::fprintf(stderr, "Tessary: no sound: %s\n", why.c_str());
    return why.empty();
}

} // namespace

bool platformopenaudio()
{
    // The headless backend is silent without a word, and answers afresh should a test switch.
    if (headless())
        return false;
    if (opened < 0) {
        opened = openaudio() ? 1 : 0;
        // With no device nothing is ever played: the waveforms would only hold memory.
        if (opened == 0)
            std::map<std::string, std::vector<float>>().swap(bank);
    }
    return opened == 1;
}

void platformaddsound(const char *name, const float *samples, int32_t count)
{
    if (name && samples && count > 0)
        bank.try_emplace(name, samples, samples + count);
}

void platformplaysound(const char *name, float volume, float pan)
{
    if (!name)
        return;
    if (headless()) {
        if ((int32_t)record.size() < recordlimit) {
            HeadlessSound h{};
            std::snprintf(h.name, sizeof h.name, "%s", name);
            h.time = gettime();
            h.volume = volume * gain;
            h.pan = pan;
            record.push_back(h);
        }
        return;
    }
    if (opened != 1)
        return;
    auto it = bank.find(name);
    if (it == bank.end())
        return;
    std::lock_guard<std::mutex> lock(queuing);
    mixerplay(mixer, it->second.data(), (int32_t)it->second.size(), volume, pan);
}

void platformsoundgain(float g)
{
    gain = g > 0.0f ? (g < 1.0f ? g : 1.0f) : 0.0f;
    mixer.gain = gain;
}

void platformsoundspeed(double s)
{
    speed = s;
    mixer.speed = (float)s;
}

void platformpausesound(bool p)
{
    paused = p;
    mixer.paused = p;
}

int32_t headlesssoundcount() { return (int32_t)record.size(); }
HeadlessSound headlesssound(int32_t index)
{
    return index >= 0 && index < (int32_t)record.size() ? record[(size_t)index] : HeadlessSound{};
}
void headlessclearsounds() { record.clear(); }
double headlesssoundspeed() { return speed; }
bool headlesssoundpaused() { return paused; }

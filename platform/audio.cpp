// Sound output on SDL2's audio device, feeding the mixer from SDL's audio thread; the headless
// backend's record of plays.
#include "platform/headless.h"

#include "platform/backend.h"
#include "platform/mixer.h"
#include "util/timer.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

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

SDL_AudioDeviceID device = 0;
int opened = -1; // -1 not tried, 0 no device, 1 heard
float gain = 1.0f;
double speed = 1.0;
bool paused = false;
std::vector<HeadlessSound> record;

bool headless() { return platformbackend == &headlessbackend; }

void fill(void *, Uint8 *stream, int bytes)
{
    mixerfill(mixer, reinterpret_cast<int16_t *>(stream), bytes / (int)(2 * sizeof(int16_t)));
}

void closeaudio()
{
    if (device != 0)
        SDL_CloseAudioDevice(device); // waits for the audio thread, so a disk file gets its last buffer
    device = 0;
}

// The sound libraries below SDL print their own lines about a missing device; the player gets one
// line from us instead. Start-up runs on one thread, so nothing else writes meanwhile.
struct QuietStderr {
    int saved = -1;
    QuietStderr()
    {
        std::fflush(stderr);
        int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        saved = null >= 0 ? fcntl(2, F_DUPFD_CLOEXEC, 0) : -1;
        if (saved >= 0)
            dup2(null, 2);
        if (null >= 0)
            close(null);
    }
    ~QuietStderr()
    {
        if (saved >= 0) {
            dup2(saved, 2);
            close(saved);
        }
    }
};

// Opens the device, with the sound libraries' own complaints silenced. "" or why there is no sound.
std::string opendevice()
{
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return SDL_GetError();
    SDL_AudioSpec want{}, have{};
    want.freq = mixerrate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = mixerrate / 100;
    want.callback = fill;
    // SDL converts to whatever the device takes, so the mixer always sees 48 kHz 16-bit stereo.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return why.empty() ? "no output device" : why;
    }
    std::atexit(closeaudio);
    SDL_PauseAudioDevice(device, 0);
    return "";
}

bool openaudio()
{
    std::string why = opendevice();
    if (!why.empty())
        std::fprintf(stderr, "Tessary: no sound: %s\n", why.c_str());
    return why.empty();
}

} // namespace

bool platformopenaudio()
{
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

// The real window on SDL2, the sound device: the default output at 48 kHz 16-bit stereo, fed from
// SDL's audio thread.
#include "platform/mixer.h"
#include "platform/sdlwindow.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace sdlwindow {
namespace {

SDL_AudioDeviceID device = 0;
void (*filler)(int16_t *out, int32_t frames) = nullptr;

void callback(void *, Uint8 *stream, int bytes)
{
    filler(reinterpret_cast<int16_t *>(stream), bytes / (int)(2 * sizeof(int16_t)));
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
    want.callback = callback;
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

} // namespace

std::string openaudio(void (*fill)(int16_t *out, int32_t frames))
{
    filler = fill;
    return opendevice();
}

} // namespace sdlwindow

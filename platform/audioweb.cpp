// Sound output in the browser: the mixer fills Web Audio's buffers from a ScriptProcessorNode on the
// page's own thread (the game has no other), 48 kHz stereo. The page's audio context starts
// suspended; the first key press or click lets it run (platform/web.cpp), as browsers require.
#include "platform/audio.h"

#include "platform/mixer.h"

#include <emscripten.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

Mixer mixer;
std::map<std::string, std::vector<float>> bank;
std::vector<int16_t> mixed;
std::vector<float> planar; // the left channel's frames, then the right's
int opened = -1;           // -1 not tried, 0 no Web Audio, 1 heard

EM_JS(bool, openwebaudio, (), {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context)
        return false;
    const context = new Context({sampleRate: 48000});
    // 2048 frames (43 ms) a buffer: the smallest that plays without gaps while a frame is drawn.
    const node = context.createScriptProcessor(2048, 0, 2);
    node.onaudioprocess = event => {
        const out = event.outputBuffer, frames = out.length;
        const at = Module._webaudiofill(frames) >> 2;
        out.getChannelData(0).set(HEAPF32.subarray(at, at + frames));
        out.getChannelData(1).set(HEAPF32.subarray(at + frames, at + 2 * frames));
    };
    node.connect(context.destination);
    Module.audioContext = context;
    Module.audioNode = node;
    return true;
});

} // namespace

// Mixes frames stereo frames; returns where they are, left channel first (called from the page).
extern "C" EMSCRIPTEN_KEEPALIVE float *webaudiofill(int32_t frames)
{
    mixed.resize(size_t(frames) * 2);
    planar.resize(size_t(frames) * 2);
    mixerfill(mixer, mixed.data(), frames);
    for (int32_t i = 0; i < frames; i++) {
        planar[size_t(i)] = mixed[size_t(i) * 2] / 32768.0f;
        planar[size_t(frames + i)] = mixed[size_t(i) * 2 + 1] / 32768.0f;
    }
    return planar.data();
}

bool platformopenaudio()
{
    if (opened < 0) {
        opened = openwebaudio() ? 1 : 0;
        if (opened == 0)
            std::fprintf(stderr, "Tessary: no sound: this browser has no Web Audio\n");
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
    if (!name || opened != 1)
        return;
    auto it = bank.find(name);
    if (it != bank.end())
        mixerplay(mixer, it->second.data(), (int32_t)it->second.size(), volume, pan);
}

void platformsoundgain(float g) { mixer.gain = g > 0.0f ? (g < 1.0f ? g : 1.0f) : 0.0f; }

void platformsoundspeed(double s) { mixer.speed = (float)s; }
void platformpausesound(bool p) { mixer.paused = p; }

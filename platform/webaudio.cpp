// Sound in the browser: Web Audio's ScriptProcessorNode asks the page's own thread (the game has no
// other) for 2048 frames at a time, and the mixer (platform/audio.cpp) fills them at 48 kHz. The
// audio context starts suspended: the first key press or click lets it run, as browsers require.
#include "platform/webwindow.h"

#include <emscripten.h>

#include <vector>

namespace webwindow {

namespace {

void (*mix)(int16_t *out, int32_t frames);
std::vector<int16_t> mixed;
std::vector<float> planar; // the left channel's frames, then the right's

EM_JS(bool, openwebaudio, (), {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context)
        return false;
    const context = new Context({sampleRate: 48000});
    // 2048 frames (43 ms) a buffer: small ones break up while a frame is being drawn.
    const node = context.createScriptProcessor(2048, 0, 2);
    node.onaudioprocess = event => {
        const out = event.outputBuffer, frames = out.length;
        const at = Module._webaudiofill(frames) >> 2;
        out.getChannelData(0).set(HEAPF32.subarray(at, at + frames));
        out.getChannelData(1).set(HEAPF32.subarray(at + frames, at + 2 * frames));
    };
    node.connect(context.destination);
    Module.audioContext = context;
    return true;
});

EM_JS(void, resumewebaudio, (), {
    if (Module.audioContext && Module.audioContext.state !== 'running')
        Module.audioContext.resume();
});

} // namespace

std::string openaudio(void (*fill)(int16_t *out, int32_t frames))
{
    mix = fill;
    return openwebaudio() ? "" : "this browser has no Web Audio";
}

void startaudio() { resumewebaudio(); }

} // namespace webwindow

// Mixes frames stereo frames for the page's audio node; returns where they are, left channel first.
extern "C" EMSCRIPTEN_KEEPALIVE float *webaudiofill(int32_t frames)
{
    using namespace webwindow;
    mixed.resize(size_t(frames) * 2);
    planar.resize(size_t(frames) * 2);
    if (mix)
        mix(mixed.data(), frames);
    for (int32_t i = 0; i < frames; i++) {
        planar[size_t(i)] = mixed[size_t(i) * 2] / 32768.0f;
        planar[size_t(frames + i)] = mixed[size_t(i) * 2 + 1] / 32768.0f;
    }
    return planar.data();
}

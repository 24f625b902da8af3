// Inside the real window in a browser (the WebAssembly build): the state its parts share and the
// calls they make of each other. The page's <canvas id="screen"> is the window. The parts, one file
// each: video, start-up and the backend's table (webvideo.cpp), banks and presenting on the canvas
// (webpresent.cpp), keys, mouse, focus and visibility from emscripten's HTML5 events turned into the
// game's messages (webinput.cpp), gamepads from the Gamepad API (webpad.cpp) and Web Audio fed from
// the mixer (webaudio.cpp).
#pragma once
#include "platform/platform.h"

#include <deque>
#include <string>
#include <vector>

namespace webwindow {

struct Surface {
    bool used = false, primary = false;
    int32_t width = 0, height = 0, pitch = 0;
    std::vector<unsigned char> pixels;
};

struct Web {
    int32_t width = 0, height = 0;   // the mode set: the canvas's pixels
    std::vector<Surface> surfaces;   // surface id - 1
    std::vector<uint32_t> rgba;      // the canvas's pixels as putImageData takes them
    bool whole = true;               // the next frame shows the whole bank
    unsigned char keys[256] = {};
    std::deque<PlatformMessage> queue;
    uint32_t mousebuttons = 0;
    int32_t mousex = 0, mousey = 0;
    bool hidden = false;             // the page is not shown: the window counts as minimised
};

// Defined beside the backend's table, so that any part in use brings in the whole backend.
extern Web web;

// ---- Presenting (webpresent.cpp) ----
uint32_t createprimary(int32_t *surface, const char *step);
uint32_t createbank(int32_t width, int32_t height, int32_t *surface, const char *step);
uint32_t lock(int32_t surface, unsigned char **pixels, int32_t *pitch, const char *step);
uint32_t unlock(int32_t surface, const char *step);
uint32_t blit(int32_t from, int32_t to, const PlatformRect *rects, int32_t count, const char *step);
bool surfacelost(int32_t surface);
uint32_t restore(int32_t surface, const char *step);
void release(int32_t surface);
// Sizes the canvas to width x height pixels (the page scales it to the window).
void canvassize(int32_t width, int32_t height);

// ---- Input (webinput.cpp) ----
// Starts listening to the page's keys, mouse, focus and visibility.
void listen();
void keyboard(unsigned char keys[256]);
int peekmessage(PlatformMessage *message);
bool minimised();

// ---- Pads (webpad.cpp) ----
// Reads every pad and queues what changed in all of them taken together.
void pollpads();

// ---- Sound (webaudio.cpp) ----
std::string openaudio(void (*fill)(int16_t *out, int32_t frames));
// Lets the page's sound run: browsers allow it from a key press or a click only.
void startaudio();

} // namespace webwindow

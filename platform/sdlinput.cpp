// The real window on SDL2, input: the keyboard by virtual-key code, and SDL's events turned into the
// game's messages (typed bytes, the mouse in mode pixels, focus, repaints, the renderer's resets,
// the pads through sdlpad.cpp).
#include "platform/realwindow.h"
#include "platform/sdlpad.h"
#include "platform/sdlwindow.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace sdlwindow {

// Sees every key press as it enters the queue, so a tap shorter than a frame still reads as down once.
// A press reads together with the Ctrl key held as it went down, so a Ctrl+Escape whose Ctrl comes
// up before the next read is still the chord, not a lone Escape.
int watchkeys(void *, SDL_Event *e)
{
    if (e->type == SDL_KEYDOWN && e->key.keysym.scancode < SDL_NUM_SCANCODES) {
        sdl.pressed[e->key.keysym.scancode] = true;
        if (e->key.keysym.mod & KMOD_LCTRL)
            sdl.pressed[SDL_SCANCODE_LCTRL] = true;
        if (e->key.keysym.mod & KMOD_RCTRL)
            sdl.pressed[SDL_SCANCODE_RCTRL] = true;
    }
    return 1;
}

namespace {

constexpr int maxcodes = 3;

int32_t codesfor(SDL_Scancode sc, int32_t codes[maxcodes])
{
    int32_t n = 0;
    auto add = [&](int32_t code) {
        if (n < maxcodes)
            codes[n++] = code;
    };
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) {
        add(0x31 + (sc - SDL_SCANCODE_1));
        return n;
    }
    if (sc == SDL_SCANCODE_0) {
        add(0x30);
        return n;
    }
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) {
        add(0x70 + (sc - SDL_SCANCODE_F1));
        return n;
    }
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) {
        add(0x61 + (sc - SDL_SCANCODE_KP_1));
        return n;
    }
    switch (sc) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: add(0x0D); return n;
    case SDL_SCANCODE_BACKSPACE: add(0x08); return n;
    case SDL_SCANCODE_TAB: add(0x09); return n;
    case SDL_SCANCODE_ESCAPE: add(0x1B); return n;
    case SDL_SCANCODE_SPACE: add(0x20); return n;
    case SDL_SCANCODE_LSHIFT: add(0x10); add(0xA0); return n;
    case SDL_SCANCODE_RSHIFT: add(0x10); add(0xA1); return n;
    case SDL_SCANCODE_LCTRL: add(0x11); add(0xA2); return n;
    case SDL_SCANCODE_RCTRL: add(0x11); add(0xA3); return n;
    case SDL_SCANCODE_LALT: add(0x12); add(0xA4); return n;
    case SDL_SCANCODE_RALT: add(0x12); add(0xA5); return n;
    case SDL_SCANCODE_LGUI: add(0x5B); return n;
    case SDL_SCANCODE_RGUI: add(0x5C); return n;
    case SDL_SCANCODE_PAUSE: add(0x13); return n;
    case SDL_SCANCODE_CAPSLOCK: add(0x14); return n;
    case SDL_SCANCODE_PAGEUP: add(0x21); return n;
    case SDL_SCANCODE_PAGEDOWN: add(0x22); return n;
    case SDL_SCANCODE_END: add(0x23); return n;
    case SDL_SCANCODE_HOME: add(0x24); return n;
    case SDL_SCANCODE_LEFT: add(0x25); return n;
    case SDL_SCANCODE_UP: add(0x26); return n;
    case SDL_SCANCODE_RIGHT: add(0x27); return n;
    case SDL_SCANCODE_DOWN: add(0x28); return n;
    case SDL_SCANCODE_INSERT: add(0x2D); return n;
    case SDL_SCANCODE_DELETE: add(0x2E); return n;
    case SDL_SCANCODE_KP_0: add(0x60); return n;
    default: break;
    }
    // Letters follow the keyboard layout, as virtual keys do; before the video system has read the
    // layout, the key's place on a US keyboard decides.
    SDL_Keycode key = SDL_GetKeyFromScancode(sc);
    if (key >= SDLK_a && key <= SDLK_z)
        add(0x41 + (key - SDLK_a));
    else if (key == SDLK_UNKNOWN && sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        add(0x41 + (sc - SDL_SCANCODE_A));
    return n;
}

// ---- messages ----

intptr_t position(int32_t x, int32_t y)
{
    // Window pixels to mode pixels, where the window was given a size other than the mode's.
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl.window, &w, &h);
    if (w > 0 && h > 0 && sdl.modewidth > 0 && (w != sdl.modewidth || h != sdl.modeheight)) {
        x = int32_t(int64_t(x) * sdl.modewidth / w);
        y = int32_t(int64_t(y) * sdl.modeheight / h);
    }
    x = std::clamp(x, 0, 0xFFFF);
    y = std::clamp(y, 0, 0xFFFF);
    return intptr_t(uint32_t(y) << 16 | uint32_t(x));
}

uint32_t buttonbit(uint8_t button)
{
    return button == SDL_BUTTON_LEFT ? 1u : button == SDL_BUTTON_RIGHT ? 2u : 0u;
}

void translate(const SDL_Event &e)
{
    auto post = [](uint32_t message, uintptr_t wparam, intptr_t lparam) { sdl.queue.push_back({message, wparam, lparam}); };
    switch (e.type) {
    case SDL_QUIT: post(WM_QUIT, 0, 0); break;
    case SDL_TEXTINPUT:
        for (const char *c = e.text.text; *c; c++)
            post(WM_CHAR, static_cast<unsigned char>(*c), 0);
        break;
    case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_BACKSPACE)
            post(WM_CHAR, 8, 0);
        else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
            post(WM_CHAR, 13, 0);
        break;
    case SDL_MOUSEMOTION: post(WM_MOUSEMOVE, sdl.buttons, position(e.motion.x, e.motion.y)); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        uint32_t bit = buttonbit(e.button.button);
        if (!bit)
            break;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        sdl.buttons = down ? sdl.buttons | bit : sdl.buttons & ~bit;
        uint32_t message = bit == 1 ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP) : (down ? WM_RBUTTONDOWN : WM_RBUTTONUP);
        post(message, sdl.buttons, position(e.button.x, e.button.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        int32_t y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        int32_t distance = std::clamp(y * 120, -32768, 32767);
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        post(WM_MOUSEWHEEL, uintptr_t(uint16_t(int16_t(distance))) << 16 | sdl.buttons, position(mx, my));
        break;
    }
    case SDL_WINDOWEVENT:
        // Whatever the window showed may be gone: the next frame repaints it all.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_MINIMIZED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            sdl.wholenext = true;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
            post(WM_PAINT, 0, 0);
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            post(WM_ACTIVATEAPP, e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? 1 : 0, 0);
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        if (sdl.path == Path::renderer && sdl.primary)
            sdl.lost = true;
        break;
    default: gamepadevent(e, sdl.queue); break;
    }
}

} // namespace

void keyboard(unsigned char keys[256])
{
    std::memset(keys, 0, 256);
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    pollgamepads();
    SDL_PumpEvents();
    int count = 0;
    const Uint8 *state = SDL_GetKeyboardState(&count);
    for (int sc = 0; sc < count && sc < SDL_NUM_SCANCODES; sc++) {
        bool down = state[sc] || sdl.pressed[sc];
        sdl.pressed[sc] = false;
        if (!down)
            continue;
        int32_t codes[maxcodes];
        int32_t n = codesfor(SDL_Scancode(sc), codes);
        for (int32_t i = 0; i < n; i++)
            keys[codes[i]] = 0x80;
    }
}

void waitmessage(uint32_t milliseconds)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    // SDL blocks on the display connection here (it polls only while a pad is open).
    if (sdl.queue.empty())
        SDL_WaitEventTimeout(nullptr, (int)milliseconds);
}

int peekmessage(PlatformMessage *message)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return 0;
    startgamepads();
    SDL_Event e;
    while (sdl.queue.empty() && SDL_PollEvent(&e))
        translate(e);
    if (sdl.queue.empty())
        return 0;
    *message = sdl.queue.front();
    sdl.queue.pop_front();
    return 1;
}

} // namespace sdlwindow

using namespace sdlwindow;

int32_t platformvirtualkeys(const char *keyname, int32_t codes[3])
{
    SDL_Scancode sc = SDL_GetScancodeFromName(keyname);
    return sc == SDL_SCANCODE_UNKNOWN ? 0 : codesfor(sc, codes);
}

int32_t platformkeychar(const char *keyname)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDL_GetKeyFromName(keyname);
    size_t before = sdl.queue.size();
    translate(e);
    if (sdl.queue.size() == before)
        return -1;
    int32_t c = int32_t(sdl.queue.back().wparam);
    sdl.queue.pop_back();
    return c;
}

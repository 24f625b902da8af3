// The browser backend: the page's <canvas> as the window, emscripten's HTML5 events as the message
// queue, the Gamepad API for pads. Banks are memory; showing one converts its damaged rectangles to
// RGBA and hands each to the canvas with putImageData, then waits for the browser's next frame
// (requestAnimationFrame), which is where the game's loops give the browser its turn (ASYNCIFY).
//
// F11 is the page's (play.js asks for the browser's full screen); the game never sees it. The
// window is minimised while the page is hidden.
#include "platform/backend.h"
#include "platform/web.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

struct Surface {
    bool used = false, primary = false;
    int32_t width = 0, height = 0, pitch = 0;
    std::vector<unsigned char> pixels;
};

struct Pad {
    bool connected = false;
    uint32_t buttons = 0;
    int32_t stick[2] = {};
};

struct Web {
    int32_t width = 0, height = 0; // the mode set (the canvas's size)
    std::vector<Surface> surfaces;
    std::vector<uint32_t> rgba;    // the canvas's pixels as putImageData takes them
    bool whole = true;             // the next frame shows the whole bank
    unsigned char keys[256] = {};
    std::deque<PlatformMessage> queue;
    uint32_t mousebuttons = 0;
    int32_t mousex = 0, mousey = 0;
    bool hidden = false;
    Pad pads[4];
    uint32_t buttons = 0;          // all pads together, as the game was last told
    int32_t stick[2] = {};
    int32_t connected = 0;
};

Web web;

// ---- The canvas ----

EM_JS(void, canvassize, (int width, int height), {
    const canvas = document.getElementById('screen');
    canvas.width = width;
    canvas.height = height;
    if (Module.onCanvasSize)
        Module.onCanvasSize(width, height);
});

// Puts count rectangles (x, y, w, h each) of the width x height RGBA picture at pixels on the canvas.
EM_JS(void, canvasput, (const uint32_t *pixels, int width, int height, const int32_t *rects, int count), {
    const canvas = document.getElementById('screen');
    const context = Module.screenContext || (Module.screenContext = canvas.getContext('2d', {alpha: false}));
    const picture = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
    for (let i = 0; i < count; i++) {
        const r = (rects >> 2) + 4 * i;
        context.putImageData(picture, 0, 0, HEAP32[r], HEAP32[r + 1], HEAP32[r + 2], HEAP32[r + 3]);
    }
    Module.presented = (Module.presented || 0) + 1;
    if (Module.onPresent)
        Module.onPresent();
});

// Waits for the browser's next frame, or a quarter of a second where a hidden page has none.
EM_ASYNC_JS(void, nextframe, (), {
    await new Promise(resolve => {
        const timer = setTimeout(resolve, 250);
        requestAnimationFrame(() => { clearTimeout(timer); resolve(); });
    });
    if (Module.onFrame)
        Module.onFrame();
});

EM_JS(void, showpointer, (bool show), {
    document.getElementById('screen').style.cursor = show ? 'default' : 'none';
});

EM_JS(void, pagemessage, (const char *caption, const char *text), {
    if (Module.onMessageBox)
        Module.onMessageBox(UTF8ToString(caption), UTF8ToString(text));
});

// ---- Keys ----

// The virtual-key codes a key sets, by the KeyboardEvent code (where it is on the keyboard).
int32_t codesfor(const char *code, int32_t out[3])
{
    struct Named {
        const char *code;
        int32_t a, b;
    };
    static const Named named[] = {
        {"Enter", 0x0D, 0}, {"NumpadEnter", 0x0D, 0}, {"Backspace", 0x08, 0}, {"Tab", 0x09, 0},
        {"Escape", 0x1B, 0}, {"Space", 0x20, 0}, {"ShiftLeft", 0x10, 0xA0}, {"ShiftRight", 0x10, 0xA1},
        {"ControlLeft", 0x11, 0xA2}, {"ControlRight", 0x11, 0xA3}, {"AltLeft", 0x12, 0xA4},
        {"AltRight", 0x12, 0xA5}, {"MetaLeft", 0x5B, 0}, {"MetaRight", 0x5C, 0}, {"OSLeft", 0x5B, 0},
        {"OSRight", 0x5C, 0}, {"Pause", 0x13, 0}, {"CapsLock", 0x14, 0}, {"PageUp", 0x21, 0},
        {"PageDown", 0x22, 0}, {"End", 0x23, 0}, {"Home", 0x24, 0}, {"ArrowLeft", 0x25, 0},
        {"ArrowUp", 0x26, 0}, {"ArrowRight", 0x27, 0}, {"ArrowDown", 0x28, 0}, {"Insert", 0x2D, 0},
        {"Delete", 0x2E, 0}, {"Numpad0", 0x60, 0},
    };
    for (const Named &n : named)
        if (std::strcmp(code, n.code) == 0) {
            out[0] = n.a;
            out[1] = n.b;
            return n.b ? 2 : 1;
        }
    int digit = 0;
    char letter = 0;
    if (std::sscanf(code, "Key%c", &letter) == 1 && letter >= 'A' && letter <= 'Z')
        return out[0] = letter, 1;
    if (std::sscanf(code, "Digit%d", &digit) == 1 && digit >= 0 && digit <= 9)
        return out[0] = 0x30 + digit, 1;
    if (std::sscanf(code, "Numpad%d", &digit) == 1 && digit >= 1 && digit <= 9)
        return out[0] = 0x60 + digit, 1;
    if (std::sscanf(code, "F%d", &digit) == 1 && digit >= 1 && digit <= 12 && code[1] != 0)
        return out[0] = 0x6F + digit, 1;
    return 0;
}

// The byte a key types: the key's one character when it is printable ASCII or Latin-1, Backspace
// 8 and Enter 13 as Windows gives them; -1 for none.
int32_t typedbyte(const EmscriptenKeyboardEvent &e)
{
    if (std::strcmp(e.key, "Backspace") == 0)
        return 8;
    if (std::strcmp(e.key, "Enter") == 0)
        return 13;
    if (e.ctrlKey || e.metaKey)
        return -1;
    const unsigned char *k = reinterpret_cast<const unsigned char *>(e.key);
    if (k[0] >= 32 && k[0] < 127 && k[1] == 0)
        return k[0];
    // One UTF-8 character of two bytes from U+00A0 to U+00FF.
    if ((k[0] == 0xC2 || k[0] == 0xC3) && (k[1] & 0xC0) == 0x80 && k[2] == 0) {
        int32_t c = (k[0] & 0x1F) << 6 | (k[1] & 0x3F);
        return c >= 0xA0 ? c : -1;
    }
    return -1;
}

EM_JS(void, startaudio, (), {
    if (Module.audioContext && Module.audioContext.state !== 'running')
        Module.audioContext.resume();
});

EM_BOOL onkey(int type, const EmscriptenKeyboardEvent *e, void *)
{
    if (std::strcmp(e->code, "F11") == 0)
        return false; // the page's
    startaudio(); // browsers let sound start only from a key press or a click
    bool down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    int32_t codes[3];
    int32_t n = codesfor(e->code, codes);
    for (int32_t i = 0; i < n; i++)
        web.keys[codes[i]] = down ? 0x80 : 0;
    if (down) {
        int32_t c = typedbyte(*e);
        if (c >= 0)
            web.queue.push_back({WM_CHAR, uintptr_t(c), 0});
    }
    // Keys the browser would act on itself (scrolling, going back, searching) are the game's.
    return !(e->ctrlKey && (std::strcmp(e->code, "KeyR") == 0 || std::strcmp(e->code, "KeyW") == 0));
}

// ---- Mouse ----

intptr_t place(int32_t x, int32_t y) { return intptr_t(uint32_t(y & 0xFFFF) << 16 | uint32_t(x & 0xFFFF)); }

// The canvas may be drawn at another size than its pixels: the event's place in canvas pixels.
void canvasplace(const EmscriptenMouseEvent &e, int32_t *x, int32_t *y)
{
    double w = 0, h = 0;
    emscripten_get_element_css_size("#screen", &w, &h);
    *x = w > 0 ? int32_t(std::floor(e.targetX * web.width / w)) : int32_t(e.targetX);
    *y = h > 0 ? int32_t(std::floor(e.targetY * web.height / h)) : int32_t(e.targetY);
    *x = *x < 0 ? 0 : *x >= web.width ? web.width - 1 : *x;
    *y = *y < 0 ? 0 : *y >= web.height ? web.height - 1 : *y;
}

EM_BOOL onmouse(int type, const EmscriptenMouseEvent *e, void *)
{
    int32_t x, y;
    canvasplace(*e, &x, &y);
    web.mousex = x, web.mousey = y;
    uint32_t bit = e->button == 0 ? 1 : e->button == 2 ? 2 : 0;
    uint32_t message = WM_MOUSEMOVE;
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
        startaudio();
        web.mousebuttons |= bit;
        message = bit == 1 ? WM_LBUTTONDOWN : bit == 2 ? WM_RBUTTONDOWN : WM_MOUSEMOVE;
    } else if (type == EMSCRIPTEN_EVENT_MOUSEUP) {
        web.mousebuttons &= ~bit;
        message = bit == 1 ? WM_LBUTTONUP : bit == 2 ? WM_RBUTTONUP : WM_MOUSEMOVE;
    }
    web.queue.push_back({message, web.mousebuttons, place(x, y)});
    return type != EMSCRIPTEN_EVENT_MOUSEMOVE;
}

EM_BOOL onwheel(int, const EmscriptenWheelEvent *e, void *)
{
    // A notch is 120, positive away from the player; the page scrolls by lines or pixels.
    double lines = e->deltaMode == DOM_DELTA_PIXEL ? e->deltaY / 100.0 : e->deltaMode == DOM_DELTA_LINE ? e->deltaY / 3.0 : e->deltaY;
    int32_t distance = int32_t(std::lround(-lines * 120));
    if (distance == 0)
        distance = e->deltaY < 0 ? 120 : e->deltaY > 0 ? -120 : 0;
    distance = distance > 32767 ? 32767 : distance < -32768 ? -32768 : distance;
    if (distance != 0)
        web.queue.push_back({WM_MOUSEWHEEL, uintptr_t(uint32_t(uint16_t(int16_t(distance))) << 16), place(web.mousex, web.mousey)});
    return true;
}

EM_BOOL onfocus(int type, const EmscriptenFocusEvent *, void *)
{
    if (type == EMSCRIPTEN_EVENT_BLUR) {
        std::memset(web.keys, 0, sizeof web.keys); // keys let go elsewhere never come up here
        web.queue.push_back({WM_ACTIVATEAPP, 0, 0});
    } else {
        web.queue.push_back({WM_ACTIVATEAPP, 1, 0});
    }
    return false;
}

EM_BOOL onvisibility(int, const EmscriptenVisibilityChangeEvent *e, void *)
{
    web.hidden = e->hidden;
    if (!e->hidden)
        web.whole = true;
    return false;
}

// ---- Pads ----

// The standard mapping's buttons, by PadButton.
constexpr int standardbutton[padbuttons_count] = {0, 1, 2, 3, 8, 16, 9, 10, 11, 4, 5, 12, 13, 14, 15};

void post(uint32_t message, uintptr_t wparam, intptr_t lparam) { web.queue.push_back({message, wparam, lparam}); }

// Reads every pad and tells the game what changed in all of them taken together.
void pollpads()
{
    if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS)
        return;
    int count = emscripten_get_num_gamepads();
    for (int i = 0; i < 4; i++) {
        EmscriptenGamepadEvent state{};
        bool there = i < count && emscripten_get_gamepad_status(i, &state) == EMSCRIPTEN_RESULT_SUCCESS && state.connected &&
                     std::strcmp(state.mapping, "standard") == 0;
        Pad &pad = web.pads[i];
        if (!there) {
            pad.buttons = 0;
            pad.stick[0] = pad.stick[1] = 0;
        } else {
            pad.buttons = 0;
            for (int b = 0; b < padbuttons_count; b++)
                if (standardbutton[b] < state.numButtons && state.digitalButton[standardbutton[b]])
                    pad.buttons |= 1u << b;
            for (int a = 0; a < 2; a++) {
                double v = a < state.numAxes ? state.axis[a] : 0.0;
                pad.stick[a] = int32_t(std::lround(v < -1 ? -32768 : v > 1 ? 32767 : v < 0 ? v * 32768 : v * 32767));
            }
        }
        pad.connected = there;
    }
    int32_t connected = 0;
    uint32_t buttons = 0;
    int32_t stick[2] = {};
    for (const Pad &pad : web.pads) {
        connected += pad.connected;
        buttons |= pad.buttons;
        for (int a = 0; a < 2; a++)
            if (std::abs(pad.stick[a]) > std::abs(stick[a]))
                stick[a] = pad.stick[a];
    }
    bool removed = connected < web.connected;
    if (connected > web.connected)
        post(WM_PADADDED, uintptr_t(connected), 0);
    for (int32_t b = 0; b < padbuttons_count; b++) {
        uint32_t bit = 1u << b;
        if ((buttons ^ web.buttons) & bit)
            post(buttons & bit ? WM_PADDOWN : WM_PADUP, uintptr_t(b), 0);
    }
    web.buttons = buttons;
    for (int a = 0; a < 2; a++)
        if (stick[a] != web.stick[a]) {
            web.stick[a] = stick[a];
            post(WM_PADSTICK, uintptr_t(a), stick[a]);
        }
    if (removed)
        post(WM_PADREMOVED, uintptr_t(connected), 0);
    web.connected = connected;
}

// ---- The backend ----

Surface *surfaceof(int32_t id)
{
    return id > 0 && size_t(id) <= web.surfaces.size() && web.surfaces[size_t(id) - 1].used ? &web.surfaces[size_t(id) - 1] : nullptr;
}

int32_t newsurface(int32_t width, int32_t height, bool primary)
{
    size_t i = 0;
    while (i < web.surfaces.size() && web.surfaces[i].used)
        i++;
    if (i == web.surfaces.size())
        web.surfaces.emplace_back();
    Surface &s = web.surfaces[i];
    s.used = true;
    s.primary = primary;
    s.width = width;
    s.height = height;
    s.pitch = width * 4;
    s.pixels.assign(primary ? 0 : size_t(s.pitch) * size_t(height), 0);
    return int32_t(i + 1);
}

uint32_t registerclass(const char *) { return platformok; }

void *makewindow(const char *, int32_t, int32_t, const char *)
{
    static int window;
    const char *target = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(target, nullptr, true, onkey);
    emscripten_set_keyup_callback(target, nullptr, true, onkey);
    emscripten_set_mousedown_callback("#screen", nullptr, true, onmouse);
    emscripten_set_mouseup_callback(target, nullptr, true, onmouse);
    emscripten_set_mousemove_callback("#screen", nullptr, true, onmouse);
    emscripten_set_wheel_callback("#screen", nullptr, true, onwheel);
    emscripten_set_blur_callback(target, nullptr, true, onfocus);
    emscripten_set_focus_callback(target, nullptr, true, onfocus);
    emscripten_set_visibilitychange_callback(nullptr, true, onvisibility);
    return &window;
}

void showcursor(bool show) { showpointer(show); }
uint32_t createdisplay(const char *) { return platformok; }
bool hasdisplay() { return true; }
void releasedisplay() {}
uint32_t cooperate(bool, const char *) { return platformok; }

// One mode: the size the page gave the game (play.js passes it as --window=WIDTHxHEIGHT).
int32_t modecount() { return 1; }
PlatformMode mode(int32_t) { return {web.width ? web.width : 1280, web.height ? web.height : 720}; }

uint32_t setmode(int32_t width, int32_t height, int32_t bytesperpixel, const char *)
{
    if (bytesperpixel != 4 || width <= 0 || height <= 0 || width > 8192 || height > 8192)
        return DDERR_INVALIDMODE; // a canvas's pixels are four bytes
    web.width = width;
    web.height = height;
    web.rgba.assign(size_t(width) * size_t(height), 0xFF000000u);
    web.whole = true;
    canvassize(width, height);
    return platformok;
}

uint32_t createprimary(int32_t *surface, const char *)
{
    *surface = newsurface(web.width, web.height, true);
    web.whole = true;
    return platformok;
}

uint32_t createbank(int32_t width, int32_t height, int32_t *surface, const char *)
{
    if (width <= 0 || height <= 0)
        return DDERR_INVALIDPARAMS;
    *surface = newsurface(width, height, false);
    return platformok;
}

uint32_t lock(int32_t id, unsigned char **pixels, int32_t *pitch, const char *)
{
    Surface *s = surfaceof(id);
    if (!s || s->primary)
        return DDERR_CANTLOCKSURFACE;
    *pixels = s->pixels.data();
    *pitch = s->pitch;
    return platformok;
}

uint32_t unlock(int32_t id, const char *) { return surfaceof(id) ? platformok : DDERR_INVALIDOBJECT; }

// Blue, green, red, unused in memory to red, green, blue, opaque.
void torgba(const Surface &from, const PlatformRect &r)
{
    for (int32_t y = r.y; y < r.y + r.h; y++) {
        const uint32_t *in = reinterpret_cast<const uint32_t *>(from.pixels.data() + size_t(y) * size_t(from.pitch)) + r.x;
        uint32_t *out = web.rgba.data() + size_t(y) * size_t(web.width) + r.x;
        for (int32_t x = 0; x < r.w; x++) {
            uint32_t v = in[x];
            out[x] = 0xFF000000u | (v & 0x0000FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
        }
    }
}

uint32_t blit(int32_t fromid, int32_t toid, const PlatformRect *rects, int32_t count, const char *)
{
    Surface *from = surfaceof(fromid), *to = surfaceof(toid);
    if (!from || !to || from->primary)
        return DDERR_INVALIDOBJECT;
    if (!to->primary) {
        copyrects(from->pixels.data(), from->pitch, to->pixels.data(), to->pitch, std::min(from->width, to->width),
                  std::min(from->height, to->height), 4, rects, count);
        return platformok;
    }
    // Onto the canvas: the damaged rectangles (clipped to both), or everything after a change.
    int32_t width = std::min(from->width, web.width), height = std::min(from->height, web.height);
    std::vector<PlatformRect> shown;
    PlatformRect all{0, 0, width, height};
    bool whole = !rects || web.whole;
    web.whole = false;
    for (int32_t i = 0; i < (whole ? 1 : count); i++) {
        PlatformRect r = whole ? all : rects[i];
        int32_t left = std::max(r.x, 0), top = std::max(r.y, 0);
        int32_t right = int32_t(std::min<int64_t>(int64_t(r.x) + r.w, width)), bottom = int32_t(std::min<int64_t>(int64_t(r.y) + r.h, height));
        if (left < right && top < bottom)
            shown.push_back({left, top, right - left, bottom - top});
    }
    for (const PlatformRect &r : shown)
        torgba(*from, r);
    canvasput(web.rgba.data(), web.width, web.height, shown.empty() ? nullptr : &shown[0].x, int32_t(shown.size()));
    nextframe();
    return platformok;
}

bool surfacelost(int32_t) { return false; }
uint32_t restore(int32_t id, const char *) { return surfaceof(id) ? platformok : DDERR_INVALIDOBJECT; }

void release(int32_t id)
{
    if (Surface *s = surfaceof(id)) {
        s->used = false;
        std::vector<unsigned char>().swap(s->pixels);
    }
}

void keyboard(unsigned char keys[256]) { std::memcpy(keys, web.keys, sizeof web.keys); }

int peekmessage(PlatformMessage *message)
{
    if (web.queue.empty())
        pollpads();
    if (web.queue.empty())
        return 0;
    *message = web.queue.front();
    web.queue.pop_front();
    return 1;
}

void minimise() {}
bool minimised() { return web.hidden; }

void messagebox(const char *caption, const char *text)
{
    printmessagebox(caption, text);
    pagemessage(caption, text);
}

void sleep(uint32_t milliseconds) { emscripten_sleep(milliseconds); }
void usewindow(int32_t width, int32_t height)
{
    if (width > 0 && height > 0)
        web.width = width, web.height = height;
}

} // namespace

const PlatformBackend webbackend = {
    registerclass, makewindow, showcursor, createdisplay, hasdisplay, releasedisplay, cooperate, modecount, mode,
    setmode, createprimary, createbank, lock, unlock, blit, surfacelost, restore, release,
    keyboard, peekmessage, minimise, minimised, messagebox, sleep, usewindow,
};

void platformuseweb() { platformbackend = &webbackend; }

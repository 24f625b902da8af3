// Keys, mouse, wheel, focus and visibility from emscripten's HTML5 events, turned into the game's
// messages and its keyboard table. F11 is the page's (play.js asks for the browser's full screen);
// the game never sees it. The window counts as minimised while the page is hidden.
#include "platform/webwindow.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace webwindow {

namespace {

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

} // namespace

void listen()
{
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

bool minimised() { return web.hidden; }

} // namespace webwindow

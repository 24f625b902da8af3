// Gamepads from the Gamepad API: every pad the browser maps as a standard one, folded into one pad
// for the game as the SDL backend folds its pads.
#include "platform/webwindow.h"

#include <emscripten/html5.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace webwindow {

namespace {

struct Pad {
    bool connected = false;
    uint32_t buttons = 0;
    int32_t stick[2] = {};
};

struct Pads {
    Pad pad[4];
    uint32_t buttons = 0; // all pads together, as the game was last told
    int32_t stick[2] = {};
    int32_t connected = 0;
};

Pads pads;

// The standard mapping's buttons, by PadButton.
constexpr int standardbutton[padbuttons_count] = {0, 1, 2, 3, 8, 16, 9, 10, 11, 4, 5, 12, 13, 14, 15};

void post(uint32_t message, uintptr_t wparam, intptr_t lparam) { web.queue.push_back({message, wparam, lparam}); }

// Reads every pad and tells the game what changed in all of them taken together.
} // namespace

void pollpads()
{
    if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS)
        return;
    int count = emscripten_get_num_gamepads();
    for (int i = 0; i < 4; i++) {
        EmscriptenGamepadEvent state{};
        bool there = i < count && emscripten_get_gamepad_status(i, &state) == EMSCRIPTEN_RESULT_SUCCESS && state.connected &&
                     std::strcmp(state.mapping, "standard") == 0;
        Pad &pad = pads.pad[i];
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
    for (const Pad &pad : pads.pad) {
        connected += pad.connected;
        buttons |= pad.buttons;
        for (int a = 0; a < 2; a++)
            if (std::abs(pad.stick[a]) > std::abs(stick[a]))
                stick[a] = pad.stick[a];
    }
    bool removed = connected < pads.connected;
    if (connected > pads.connected)
        post(WM_PADADDED, uintptr_t(connected), 0);
    for (int32_t b = 0; b < padbuttons_count; b++) {
        uint32_t bit = 1u << b;
        if ((buttons ^ pads.buttons) & bit)
            post(buttons & bit ? WM_PADDOWN : WM_PADUP, uintptr_t(b), 0);
    }
    pads.buttons = buttons;
    for (int a = 0; a < 2; a++)
        if (stick[a] != pads.stick[a]) {
            pads.stick[a] = stick[a];
            post(WM_PADSTICK, uintptr_t(a), stick[a]);
        }
    if (removed)
        post(WM_PADREMOVED, uintptr_t(connected), 0);
    pads.connected = connected;
}

} // namespace webwindow

// The gamepad state the pump keeps and the pad's meaning in a game.
#include "gfx/pad.h"

#include "gfx/keys.h"

uint32_t padbuttons;
int32_t padstick[2];
int32_t padcount;
uint32_t padremovals;

namespace {

uint32_t held;      // buttons down now
uint32_t tapped;    // buttons that went down during this pump
uint32_t stickdirs; // directions the stick holds, with its hysteresis
double backsince = -1.0;
bool backarmed = true;

constexpr uint32_t bit(int32_t button) { return 1u << button; }

int32_t magnitude(int32_t v) { return v < 0 ? -v : v; }

// One axis of the stick: a direction starts past padengage and ends back under padrelease.
uint32_t steer(uint32_t was, int32_t v, int32_t negative, int32_t positive)
{
    uint32_t want = v < 0 ? bit(negative) : bit(positive);
    if ((was & want) && magnitude(v) >= padrelease)
        return want;
    return magnitude(v) > padengage ? want : 0;
}

// The stick holds one direction at a time: where both axes are past the dead zone, the one
// deflected further (across on a tie, so an exact diagonal moves rather than cycles).
void steerstick()
{
    uint32_t across = steer(stickdirs, padstick[0], paddpadleft, paddpadright);
    uint32_t upright = steer(stickdirs, padstick[1], paddpadup, paddpaddown);
    if (across && upright)
        magnitude(padstick[0]) >= magnitude(padstick[1]) ? upright = 0 : across = 0;
    stickdirs = across | upright;
}

} // namespace

uint32_t paddirections()
{
    uint32_t dpad = padbuttons & (bit(paddpadup) | bit(paddpaddown) | bit(paddpadleft) | bit(paddpadright));
    return dpad | stickdirs;
}

void padpump()
{
    padbuttons = held;
    tapped = 0;
}

void padmessage(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    int32_t button = int32_t(wparam);
    switch (message) {
    case WM_PADDOWN:
        if (button >= 0 && button < padbuttons_count) {
            held |= bit(button);
            tapped |= bit(button);
            padbuttons |= bit(button);
        }
        break;
    case WM_PADUP:
        if (button >= 0 && button < padbuttons_count) {
            held &= ~bit(button);
            // A press in this same pump still reads as down once.
            if (!(tapped & bit(button)))
                padbuttons &= ~bit(button);
        }
        break;
    case WM_PADSTICK:
        if (wparam <= 1) {
            int32_t v = int32_t(lparam);
            padstick[wparam] = v < -32768 ? -32768 : v > 32767 ? 32767 : v;
            steerstick();
        }
        break;
    case WM_PADADDED:
        padcount = int32_t(wparam);
        break;
    case WM_PADREMOVED:
        padcount = int32_t(wparam);
        padremovals++;
        // The last pad gone: nothing of it may stay held.
        if (padcount == 0) {
            held = tapped = padbuttons = 0;
            padstick[0] = padstick[1] = 0;
            stickdirs = 0;
        }
        break;
    default: break;
    }
}

void padreset()
{
    padbuttons = held = tapped = stickdirs = 0;
    padstick[0] = padstick[1] = 0;
    padcount = 0;
    padremovals = 0;
    backsince = -1.0;
    backarmed = true;
}

void padgamebegin()
{
    backsince = -1.0;
    backarmed = !padheld(padback);
}

void padgamekeys(double now)
{
    uint32_t dirs = paddirections();
    auto press = [](int code) { keys[code] |= 0x80; };
    if (dirs & bit(paddpadleft))
        press(VK_LEFT);
    if (dirs & bit(paddpadright))
        press(VK_RIGHT);
    if ((dirs & bit(paddpadup)) || padheld(padY))
        press(VK_UP);
    if ((dirs & bit(paddpaddown)) || padheld(padX))
        press(VK_DOWN);
    if (padheld(padA))
        press(VK_RETURN);
    if (padheld(padB))
        press(VK_SHIFT);
    if (padheld(padstart))
        press(VK_P);
    // Back ends the game only once held for a second, so a stray press cannot.
    if (!padheld(padback)) {
        backsince = -1.0;
        backarmed = true;
    } else if (backarmed) {
        if (backsince < 0.0)
            backsince = now;
        if (now - backsince >= padquithold)
            press(VK_Q);
    }
}

bool padrepeat(PadRepeat &repeat, bool down, double now, double first, double interval)
{
    if (!down) {
        repeat.since = -1.0;
        repeat.fired = 0;
        return false;
    }
    if (repeat.since < 0.0) {
        repeat.since = now;
        repeat.fired = 1;
        return true;
    }
    double due = first + interval * (repeat.fired - 1);
    if (now - repeat.since >= due) {
        repeat.fired++;
        return true;
    }
    return false;
}

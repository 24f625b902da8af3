/*
 * Turns held keys and buttons into one-shot presses by keeping the last seen state in a
 * KeyPresses. watchpresses copies the current state into it, and each pressed or clicked call
 * compares with it and updates it, so a key must be polled every frame.
 */
#include "app/presses.h"

#include "gfx/input.h"
#include "platform/platform.h"

#include <cstring>

void watchpresses(KeyPresses &p)
{
    std::memcpy(p.down, keys, sizeof p.down);
    p.buttons = mousebuttons;
}

bool pressed(KeyPresses &p, int code)
{
    // Only bit 0x80 of the stored byte marks a key as down; code & 0xFF keeps the index inside the
    // 256 entries.
    bool now = keydown(code), was = (p.down[code & 0xFF] & 0x80) != 0;
    p.down[code & 0xFF] = now ? 0x80 : 0;
    return now && !was;
}

int anypress(KeyPresses &p)
{
    int first = 0;
    // Every key is polled, even after a hit, so none keeps a stale state; the lowest code wins.
    for (int code = 1; code < 256; code++)
        if (pressed(p, code) && first == 0)
            first = code;
    return first;
}

bool clicked(KeyPresses &p)
{
    // A button counts only when its bit is set now and was clear last time.
    bool now = (mousebuttons & ~p.buttons) != 0;
    p.buttons = mousebuttons;
    return now;
}

bool waitkeysup()
{
    // The short sleep keeps the wait from spinning a core while a key is held.
    for (;;) {
        bool held = false;
        for (int code = 1; code < 256 && !held; code++)
            held = keydown(code);
        if (!held)
            return true;
        platformsleep(5);
        if (dealwithmessages() != 0)
            return false;
    }
}

// The window's message handling and the pump every screen loop runs once per frame.
#include "gfx/input.h"

#include "gfx/banks.h"
#include "gfx/display.h"
#include "gfx/error.h"
#include "gfx/pad.h"
#include "gfx/window.h"
#include "platform/platform.h"
#include "util/shutdown.h"

#include <cstring>
#include <vector>

namespace {

// Set from a Ctrl+Escape until its Escape is released.
bool chordescape = false;

// A click whose press and release both arrive in one pump (a tap on a touchpad) would never be seen
// down. The buttons the game last read, those pressed since, and those of them already let go: the
// last stay in mousebuttons until the next pump, so the game reads the press once.
uint32_t buttonsread, pressedsince, keptdown;

// Both banks' pixels while the display is given back during a minimised period.
std::vector<unsigned char> savedshad, savedback;

void savebank(BankSlot &bank, unsigned char *&pixels, int32_t pitch, std::vector<unsigned char> &saved)
{
    if (!bank.surface)
        return;
    if (pixels)
        saved.assign(pixels, pixels + size_t(screenheight) * size_t(pitch));
    platformrelease(bank.surface);
    bank.surface = 0;
    pixels = nullptr;
}

void restorebank(unsigned char *pixels, int32_t pitch, std::vector<unsigned char> &saved)
{
    size_t bytes = size_t(screenheight) * size_t(pitch);
    if (pixels)
        std::memcpy(pixels, saved.data(), saved.size() < bytes ? saved.size() : bytes);
    saved.clear();
    saved.shrink_to_fit();
}

} // namespace

intptr_t windowproc(void *, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    switch (message) {
    case WM_PAINT:
        return 0;
    case WM_ACTIVATEAPP:
        if (wparam == 0)
            focuslost = true;
        return 0;
    case WM_DESTROY:
        endprocess(0);
    case WM_CHAR: {
        size_t n = std::strlen(typedtext);
        if (n < 499) {
            typedtext[n] = char(wparam & 0xFF);
            typedtext[n + 1] = 0;
        }
        return 0;
    }
    case WM_MOUSEWHEEL:
        mousewheel += int16_t(uint16_t(wparam >> 16));
        return 0;
    case WM_PADDOWN:
    case WM_PADUP:
    case WM_PADSTICK:
    case WM_PADADDED:
    case WM_PADREMOVED:
        padmessage(message, wparam, lparam);
        return 0;
    default:
        break;
    }
    if (message >= 0x0200 && message <= 0x0206) {
        mousex = int32_t(uintptr_t(lparam) & 0xFFFF);
        mousey = int32_t((uintptr_t(lparam) >> 16) & 0xFFFF);
        uint32_t buttons = uint32_t(wparam & 3);
        if (buttons == 0)
            mousewait = false;
        if (!mousewait) {
            pressedsince |= buttons & ~buttonsread;
            keptdown = pressedsince & ~buttons;
            mousebuttons = buttons | keptdown;
        }
    }
    return 0;
}

int dealwithmessages()
{
    // A press kept past its release has been read by now.
    mousebuttons &= ~keptdown;
    buttonsread = mousebuttons;
    pressedsince = keptdown = 0;
    platformkeyboard(keys);
    padpump();
    // The Escape of Ctrl+Escape asks for minimising; read as the game's Escape it would end the
    // program, at once or on the restore.
    bool control = keydown(VK_LCONTROL) || keydown(VK_RCONTROL);
    bool chord = control && keydown(VK_ESCAPE);
    chordescape = keydown(VK_ESCAPE) && (chordescape || chord);
    if (chordescape)
        keys[VK_ESCAPE] = 0;
    if (keydown(VK_LWIN) || keydown(VK_RWIN) || chord)
        platformminimise();

    bool released = false, hadbanks = false;
    for (;;) {
        PlatformMessage m;
        int fetched = platformpeekmessage(&m);
        bool minimised = platformminimised();
        if (!fetched && !minimised)
            break;
        if (minimised && !released) {
            hadbanks = shadbank.surface != 0 || backbank.surface != 0;
            savebank(shadbank, shadpixels, shadpitch, savedshad);
            savebank(backbank, backpixels, backpitch, savedback);
            if (platformhasdisplay()) {
                platformreleasedisplay();
                primarysurface = 0;
            }
            released = true;
            focuslost = true;
        }
        if (fetched) {
            if (m.message == WM_QUIT)
                return 1;
            windowproc(mainwindow, m.message, m.wparam, m.lparam);
        }
        if (minimised)
            platformsleep(30);
    }
    if (released)
        restorecount++;
    // A display that was never set up has nothing to rebuild.
    if (!released || !hadbanks)
        return 0;

    directxsetup(colourmode);
    makebanks();
    restorebank(backpixels, backpitch, savedback);
    restorebank(shadpixels, shadpitch, savedshad);
    return 0;
}

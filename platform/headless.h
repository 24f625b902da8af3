// The headless backend's controls, for tests and for programs that draw without a window (the
// gallery): the same contract as the real window (platform/platform.h) with no window at all,
// surfaces in memory, and input, failures and minimising set by the caller.
//
// A test switches to the headless backend before it opens the display, then uses the game's own
// set-up:
//
//     platformuseheadless();                          // one 640x480 mode; 24 and 32 bits accepted
//     initgraphics(nullptr, 0, 0, "t", 3, true);      // screenwidth 640, colourmode 3
//     fillrect(10, 10, 5, 5, 0xFF0000);  cclb();      // draw and present as the game does
//     headlessframes();  headlesspixel(12, 12);       // 1 frame shown; its pixel is 0xFF0000
//
//     platformuseheadless(1920, 1080, headless32);    // 1920x1080, only 32 bits: colourmode 4
//     platformuseheadless(64, 48, headlessboth, 40);  // rows 40 bytes wider than the pixels need
//
// Each platformuseheadless call starts the headless backend afresh (no window, no surfaces, no
// messages, keys up). Input is fed with headlesskey / headlesstype / headlessmouse / headlessquit,
// failures with headlessfail, minimising with headlessminimise. Sound is silent; every play is
// recorded instead.
#pragma once
#include "platform/platform.h"

#include <cstdint>

// ---- Display ----

enum : int32_t { headless24 = 1, headless32 = 2, headlessboth = 3 };
// Switches to the headless backend and starts it afresh: one mode width x height, the depths that
// setting a mode accepts, and extra bytes at the end of every bank row.
void platformuseheadless(int32_t width = 640, int32_t height = 480, int32_t depths = headlessboth,
                         int32_t pitchpad = 0);
// Replaces the list of modes offered (count 0 = none).
void headlessmodes(const PlatformMode *modes, int32_t count);
// Makes the step fail with code for the next times calls (negative: every call until cleared).
void headlessfail(const char *step, uint32_t code, int32_t times = -1);
void headlessclearfails();
// Surfaces alive now (primary and banks).
int32_t headlesssurfaces();
// Takes the primary surface's memory away, as a renderer reset does; platformrestore gives it back.
void headlesslose();

// ---- Frames shown ----

// Frames shown on the primary surface since the backend started.
int32_t headlessframes();
// The last frame shown: its pixels (mode's bytes per pixel, rows pitch bytes apart), or null.
const unsigned char *headlessframe(int32_t *pitch);
// Colour 0xRRGGBB of pixel (x, y) of the last frame shown (0 when none or outside).
uint32_t headlesspixel(int32_t x, int32_t y);
// Pixels of the screen that the last frame shown wrote (all of them for a whole frame).
int64_t headlessshownpixels();
// Calls hook after every frame shown on the primary surface (headlessframe then holds it); null
// removes it.
void headlessonframe(void (*hook)());

// ---- Input ----

// Presses or releases a key by virtual-key code.
void headlesskey(int32_t code, bool down);
// Calls hook before every keyboard read with the number of reads so far (from 0), so a test can
// script keys pump by pump; null removes it.
void headlessonkeyboard(void (*hook)(int32_t reads));
// Queues one WM_CHAR per byte of text.
void headlesstype(const char *text);
// Queues a WM_MOUSEMOVE at (x, y) with the buttons held.
void headlessmouse(int32_t x, int32_t y, uint32_t buttons);
// Gamepads as the real window reports them: a pad plugged in (true) or pulled out (false, its
// buttons released and its stick centred first), a button, the left stick (axis 0 across, 1 up and
// down).
void headlesspadplug(bool attached);
void headlesspad(int32_t button, bool down);
void headlessstick(int32_t axis, int32_t value);
// Queues any message; headlessquit queues WM_QUIT.
void headlessmessage(uint32_t message, uintptr_t wparam, intptr_t lparam);
void headlessquit();
// Queues the focus change a window manager reports (WM_ACTIVATEAPP).
void headlessfocus(bool focused);

// ---- Minimising, sleeping, the message box ----

// Sets the minimised state. A minimised window comes back by itself after restoreafter sleeps
// (the default 1, so a pressed system key never holds a test); 0 keeps it minimised.
void headlessminimise(bool minimised);
void headlessrestoreafter(int32_t sleeps);
// Total milliseconds platformsleep was asked for (headless sleeps return at once).
uint32_t headlessslept();
// Caption and text of the last message box ("" when none).
const char *headlessmessagebox();

// ---- Sound ----

// One recorded play: the sound's name, the game clock (gettime) at the call, the volume it would
// sound at (its volume times the master gain) and its pan.
struct HeadlessSound {
    char name[32];
    double time;
    float volume;
    float pan;
};
// Plays recorded since the last headlessclearsounds (at most the first 10000), oldest first.
int32_t headlesssoundcount();
HeadlessSound headlesssound(int32_t index);
void headlessclearsounds();
// The speed and the pause last asked for (either backend).
double headlesssoundspeed();
bool headlesssoundpaused();

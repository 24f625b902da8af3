// The platform layer: the one window, display modes, surfaces, presenting, keyboard, typed text,
// mouse, minimising, message box and sleep, in the display layer's own terms. No SDL types here.
//
// Two backends sit behind these functions: the real window (the default) and a headless one for
// tests, which has no window at all. A test switches to the headless backend before it opens the
// display, then uses the game's own set-up:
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
// failures with headlessfail, minimising with headlessminimise.
#pragma once
#include <cstdint>

// Result codes: 0 is success; failures use the display error table's codes, so GraphicsError
// reports them by name.
constexpr uint32_t platformok = 0;
constexpr uint32_t DDERR_UNSUPPORTED = 0x80004001u;
constexpr uint32_t DDERR_GENERIC = 0x80004005u;
constexpr uint32_t DDERR_OUTOFMEMORY = 0x8007000Eu;
constexpr uint32_t DDERR_INVALIDPARAMS = 0x80070057u;
constexpr uint32_t DDERR_NOTINITIALIZED = 0x800401F0u;
constexpr uint32_t DDERR_INVALIDMODE = 0x88760000u + 120;
constexpr uint32_t DDERR_INVALIDOBJECT = 0x88760000u + 130;
constexpr uint32_t DDERR_NOCOOPERATIVELEVELSET = 0x88760000u + 212;
constexpr uint32_t DDERR_SURFACEBUSY = 0x88760000u + 430;
constexpr uint32_t DDERR_CANTLOCKSURFACE = 0x88760000u + 435;
constexpr uint32_t DDERR_SURFACELOST = 0x88760000u + 450;
constexpr uint32_t DDERR_NODIRECTDRAWHW = 0x88760000u + 563;
constexpr uint32_t DDERR_NOHWND = 0x88760000u + 569;
constexpr uint32_t DDERR_NOTLOCKED = 0x88760000u + 584;
constexpr uint32_t DDERR_UNSUPPORTEDMODE = 0x88760000u + 590;

// Window messages handed out by platformpeekmessage, with the meaning of their two words.
enum : uint32_t {
    WM_DESTROY = 0x0002,      // the window is going away
    WM_PAINT = 0x000F,        // the window wants repainting
    WM_QUIT = 0x0012,         // the program must end
    WM_ACTIVATEAPP = 0x001C,  // wparam: 1 when the window gained the input focus, 0 when it lost it
    WM_CHAR = 0x0102,         // wparam: one typed byte (Backspace 8, Enter 13)
    WM_MOUSEMOVE = 0x0200,    // wparam: buttons held (bit 0 left, bit 1 right); lparam: y << 16 | x
    WM_LBUTTONDOWN = 0x0201,  // the button messages carry the same two words as WM_MOUSEMOVE
    WM_LBUTTONUP = 0x0202,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_MOUSEWHEEL = 0x020A,   // wparam: high 16 bits the signed wheel distance, 120 a notch, positive
                              // away from the player; lparam: the pointer as for WM_MOUSEMOVE
    // Gamepads. Every connected pad counts as one: a button is down while it is down on any of them.
    WM_PADDOWN = 0x8001,      // wparam: the PadButton that went down
    WM_PADUP = 0x8002,        // wparam: the PadButton that came up
    WM_PADSTICK = 0x8003,     // wparam: 0 the left stick across, 1 up and down; lparam: -32768..32767,
                              // right and down positive, 0 at rest
    WM_PADADDED = 0x8004,     // wparam: pads connected now
    WM_PADREMOVED = 0x8005,   // wparam: pads connected now; the removed pad's buttons came up before
};

// Gamepad buttons by place, whatever the pad prints on them: A the bottom face button, B the right,
// X the left, Y the top; back is Back/Select/Share, start is Start/Options.
enum PadButton : int32_t {
    padA, padB, padX, padY, padback, padguide, padstart, padleftstick, padrightstick,
    padleftshoulder, padrightshoulder, paddpadup, paddpaddown, paddpadleft, paddpadright, padbuttons_count
};
struct PlatformMessage {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
};

struct PlatformMode {
    int32_t width, height;
};

// Columns x .. x + w - 1 of rows y .. y + h - 1 of a surface.
struct PlatformRect {
    int32_t x, y, w, h;
};

// Every call that can fail takes the display step it serves (e.g. "makebanks - locking shad"):
// the real backend names it in its diagnostics, the headless backend can be told to fail it.

// Readies the window system for the game's window (0), or says there is none to be had.
uint32_t platformregisterclass(const char *step);
// The window: made once, hidden until a mode is set. Returns a non-null handle, or null on failure.
void *platformmakewindow(const char *title, int32_t width, int32_t height, const char *step);
// Hides (false) or shows the mouse pointer over the window.
void platformshowcursor(bool show);

// The display object: made before modes are read; released when the window is minimised.
uint32_t platformcreatedisplay(const char *step);
bool platformhasdisplay();
void platformreleasedisplay();
// Takes (fullscreen) or gives back the whole display for the window.
uint32_t platformcooperate(bool fullscreen, const char *step);
// The full-screen modes of the display; a mode may be listed more than once.
int32_t platformmodecount();
PlatformMode platformmode(int32_t index);
// Plays in a framed window of width x height from the next mode set on, which then accepts that size
// whether or not the display lists it; 0 x 0 goes back to full screen (the default).
void platformusewindow(int32_t width, int32_t height);
// Switches to width x height with 3 or 4 bytes per pixel; the surfaces made afterwards use that format.
uint32_t platformsetmode(int32_t width, int32_t height, int32_t bytesperpixel, const char *step);

// Surfaces are small positive ids; 0 means none. The primary surface is what the player sees.
uint32_t platformcreateprimary(int32_t *surface, const char *step);
// A memory surface (bank) of the current mode's pixel format, width x height.
uint32_t platformcreatebank(int32_t width, int32_t height, int32_t *surface, const char *step);
// Hands out the top-left pixel and bytes per row of a bank; the pointer holds until the unlock.
uint32_t platformlock(int32_t surface, unsigned char **pixels, int32_t *pitch, const char *step);
uint32_t platformunlock(int32_t surface, const char *step);
// Copies the whole of bank from onto surface to (a bank or the primary). Onto the primary it shows
// a frame, paced to the display's refresh.
uint32_t platformblit(int32_t from, int32_t to, const char *step);
// The same for count rectangles only, each to the same place (parts outside either surface are
// left out). Onto the primary only those parts of the screen change; with none, nothing is shown
// but the call still waits for the refresh. The first frame after the mode was set, the primary was
// made or restored, or the window was uncovered shows the whole bank all the same.
uint32_t platformblitrects(int32_t from, int32_t to, const PlatformRect *rects, int32_t count, const char *step);
// True when the surface's memory was taken away (the renderer was reset); restore gets it back.
bool platformsurfacelost(int32_t surface);
uint32_t platformrestore(int32_t surface, const char *step);
void platformrelease(int32_t surface);

// Input. The keyboard state: 256 bytes by Windows virtual-key code, 0x80 set while the key is down.
void platformkeyboard(unsigned char keys[256]);
// Fetches and removes the next message; 1 when one was fetched, 0 when none is waiting.
int platformpeekmessage(PlatformMessage *message);
void platformminimise();
bool platformminimised();

// A modal notice (also written to standard error).
void platformmessagebox(const char *caption, const char *text);
void platformsleep(uint32_t milliseconds);

// Chooses the real window (the SDL backend). A program that shows a window calls it first; the real
// window is also the default wherever the SDL backend is linked in for another reason.
void platformusewindow();

// ---- Headless backend (tests) ----

enum : int32_t { headless24 = 1, headless32 = 2, headlessboth = 3 };
// Switches to the headless backend and starts it afresh: one mode width x height, the depths that
// setting a mode accepts, and extra bytes at the end of every bank row.
void platformuseheadless(int32_t width = 640, int32_t height = 480, int32_t depths = headlessboth,
                         int32_t pitchpad = 0);
// Replaces the list of modes offered (count 0 = none).
void headlessmodes(const PlatformMode *modes, int32_t count);
// Frames shown on the primary surface since the backend started.
int32_t headlessframes();
// The last frame shown: its pixels (mode's bytes per pixel, rows pitch bytes apart), or null.
const unsigned char *headlessframe(int32_t *pitch);
// Colour 0xRRGGBB of pixel (x, y) of the last frame shown (0 when none or outside).
uint32_t headlesspixel(int32_t x, int32_t y);
// Presses or releases a key by virtual-key code.
void headlesskey(int32_t code, bool down);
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
// Makes the step fail with code for the next times calls (negative: every call until cleared).
void headlessfail(const char *step, uint32_t code, int32_t times = -1);
void headlessclearfails();
// Queues the focus change a window manager reports (WM_ACTIVATEAPP).
void headlessfocus(bool focused);
// Sets the minimised state. A minimised window comes back by itself after restoreafter sleeps
// (the default 1, so a pressed system key never holds a test); 0 keeps it minimised.
void headlessminimise(bool minimised);
void headlessrestoreafter(int32_t sleeps);
// Calls hook before every keyboard read with the number of reads so far (from 0), so a test can
// script keys pump by pump; null removes it.
void headlessonkeyboard(void (*hook)(int32_t reads));
// Total milliseconds platformsleep was asked for (headless sleeps return at once).
uint32_t headlessslept();
// Caption and text of the last message box ("" when none).
const char *headlessmessagebox();
// Surfaces alive now (primary and banks).
int32_t headlesssurfaces();
// Takes the primary surface's memory away, as a renderer reset does; platformrestore gives it back.
void headlesslose();
// Pixels of the screen that the last frame shown wrote (all of them for a whole frame).
int64_t headlessshownpixels();
// Calls hook after every frame shown on the primary surface (headlessframe then holds it); null
// removes it.
void headlessonframe(void (*hook)());

// The platform contract: everything the game asks of the machine it runs on, and nothing else. One
// window (full screen or framed), display modes, surfaces and presenting a bank, the keyboard,
// typed text, mouse, focus and minimising, gamepads, sound out, a message box and sleep. No SDL
// types here: every backend translates its own events, keys and failures into the vocabulary below.
//
// The backend in use answers every call (platform/backend.h says what a backend supplies): the real
// window in a program that calls platformusewindow, the headless one otherwise (tests drive it
// through platform/headless.h). The clock is util/timer.h, which needs no backend.
//
// Every call that can fail returns 0 or one of the codes below and takes the display step it serves
// (e.g. "makebanks - locking shad"), which the backend names in its diagnostics.
#pragma once
#include <cstdint>

// ---- Result codes: the display error table's, so GraphicsError reports them by name ----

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

// ---- Messages: what platformpeekmessage hands out, with the meaning of their two words ----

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

// ---- Choosing the backend ----

// Chooses the real window. A program that shows a window calls it first; the real window is also
// the default wherever its backend is linked in for another reason.
void platformusewindow();

// ---- The window ----

// Readies the window system for the game's window (0), or says there is none to be had.
uint32_t platformregisterclass(const char *step);
// The window: made once, hidden until a mode is set. Returns a non-null handle, or null on failure.
void *platformmakewindow(const char *title, int32_t width, int32_t height, const char *step);
// Hides (false) or shows the mouse pointer over the window.
void platformshowcursor(bool show);

// ---- The display and its modes ----

// The display object: made before modes are read; released when the window is minimised, which
// takes the primary surface with it and gives the desktop its own mode back.
uint32_t platformcreatedisplay(const char *step);
bool platformhasdisplay();
void platformreleasedisplay();
// Takes (fullscreen) or gives back the whole display for the window; needs the display, and the
// window to take it.
uint32_t platformcooperate(bool fullscreen, const char *step);
// The full-screen modes of the display (none without it); a mode may be listed more than once.
int32_t platformmodecount();
PlatformMode platformmode(int32_t index);
// Plays in a framed window of width x height from the next mode set on, which then accepts that size
// whether or not the display lists it; 0 x 0 goes back to full screen (the default).
void platformusewindow(int32_t width, int32_t height);
// Switches to width x height with 3 or 4 bytes per pixel (blue, green, red in memory, then one unused
// byte for 4); the surfaces made afterwards use that format. DDERR_INVALIDMODE for a size neither
// listed nor the framed window's, or a depth the display cannot show.
uint32_t platformsetmode(int32_t width, int32_t height, int32_t bytesperpixel, const char *step);

// ---- Surfaces and presenting ----

// Surfaces are small positive ids; 0 means none. The primary surface is what the player sees: it
// needs the display taken (platformcooperate) and a mode set, and it cannot be locked.
uint32_t platformcreateprimary(int32_t *surface, const char *step);
// A memory surface (bank) of the current mode's pixel format, width x height, all black.
uint32_t platformcreatebank(int32_t width, int32_t height, int32_t *surface, const char *step);
// Hands out the top-left pixel and bytes per row of a bank; the pointer holds until the unlock. A
// locked bank is DDERR_SURFACEBUSY to another lock and to copies.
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
// True when the surface's memory was taken away (the renderer was reset); copies onto it then fail
// with DDERR_SURFACELOST until restore gets it back.
bool platformsurfacelost(int32_t surface);
uint32_t platformrestore(int32_t surface, const char *step);
void platformrelease(int32_t surface);

// ---- Input ----

// The keyboard state: 256 bytes by Windows virtual-key code (among them 0x0D Enter, 0x10 Shift,
// 0x11 Control, 0x1B Escape, 0x20 Space, 0x25..0x28 the arrows, 0x30..0x39 the digits, 0x41..0x5A
// the letters, 0x5B/0x5C the system keys), 0x80 set while the key is down.
void platformkeyboard(unsigned char keys[256]);
// Fetches and removes the next message; 1 when one was fetched, 0 when none is waiting.
int platformpeekmessage(PlatformMessage *message);
// Minimises the window; minimised is true while it is.
void platformminimise();
bool platformminimised();

// ---- Sound out: mono waveforms kept by name, mixed on 16 voices (platform/mixer.h). From the
// game's thread only. The headless backend is silent and records the plays for tests. ----

// Opens the default output (48 kHz, stereo, buffers of 10 ms) and starts mixing into it. Without a
// device (or with the headless backend) every sound is silent; a missing device is reported once on
// standard error. True when sound is heard. Later calls return the first answer.
bool platformopenaudio();
// Keeps a copy of a mono waveform (samples -1..1 at 48 kHz) under name. A name already kept keeps
// its first waveform, so a sound can never change under a voice that plays it.
void platformaddsound(const char *name, const float *samples, int32_t count);
// Starts the sound kept under name at volume 0..1 (times the master gain) and pan -1 (left) .. 1
// (right). A name not kept is silent (the headless backend records it all the same).
void platformplaysound(const char *name, float volume, float pan);
// Master gain 0..1 over every sound, those playing included; 0 is exact silence.
void platformsoundgain(float gain);
// Playback speed of every sound (1 as made, 0.1 a tenth as fast and deep); 0 or less holds them silent.
void platformsoundspeed(double speed);
// Holds every sound silent where it is (true), or lets them go on from there (false).
void platformpausesound(bool paused);

// ---- The rest ----

// A modal notice, also written to standard error as "caption: text". Only the fatal path shows one.
void platformmessagebox(const char *caption, const char *text);
// Returns after about that many milliseconds.
void platformsleep(uint32_t milliseconds);
// Returns when a message is waiting (at once if one is), else after about that many milliseconds;
// the message stays for platformpeekmessage. A screen with nothing to move rests in it.
void platformwaitmessage(uint32_t milliseconds);

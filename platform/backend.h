// What a platform backend supplies: one table of routines, each keeping the promise its call makes in
// platform/platform.h (the same name with "platform" in front); platform.cpp forwards every call to
// the backend in use.
//
// Two backends are linked into a program that opens a window: the headless one (headless.cpp), and
// the real window, which defines windowbackend and platformusewindow() (the SDL backend, sdl*.cpp).
// A new real window (another system's) is one file per concern like the SDL one: video and
// start-up, presenting, input, pads, the sound device; banks can copy with copyrects, and a message
// box writes to standard error with printmessagebox.
#pragma once
#include "platform/platform.h"

#include <string>

struct PlatformBackend {
    uint32_t (*registerclass)(const char *step);
    void *(*makewindow)(const char *title, int32_t width, int32_t height, const char *step);
    void (*showcursor)(bool show);
    uint32_t (*createdisplay)(const char *step);
    bool (*hasdisplay)();
    void (*releasedisplay)();
    uint32_t (*cooperate)(bool fullscreen, const char *step);
    int32_t (*modecount)();
    PlatformMode (*mode)(int32_t index);
    uint32_t (*setmode)(int32_t width, int32_t height, int32_t bytesperpixel, const char *step);
    uint32_t (*createprimary)(int32_t *surface, const char *step);
    uint32_t (*createbank)(int32_t width, int32_t height, int32_t *surface, const char *step);
    uint32_t (*lock)(int32_t surface, unsigned char **pixels, int32_t *pitch, const char *step);
    uint32_t (*unlock)(int32_t surface, const char *step);
    // platformblit and platformblitrects: rects null is the whole bank.
    uint32_t (*blit)(int32_t from, int32_t to, const PlatformRect *rects, int32_t count, const char *step);
    bool (*surfacelost)(int32_t surface);
    uint32_t (*restore)(int32_t surface, const char *step);
    void (*release)(int32_t surface);
    void (*keyboard)(unsigned char keys[256]);
    int (*peekmessage)(PlatformMessage *message);
    void (*minimise)();
    bool (*minimised)();
    void (*messagebox)(const char *caption, const char *text);
    void (*sleep)(uint32_t milliseconds);
    void (*waitmessage)(uint32_t milliseconds);
    // platformusewindow(width, height).
    void (*usewindow)(int32_t width, int32_t height);
    // Opens the default sound output once, for platformopenaudio: from then on the device calls fill
    // from its own thread for every buffer of 16-bit stereo frames at 48 kHz (the mixer, mixer.h).
    // "" when sound is heard, otherwise why not, in a few plain words.
    std::string (*openaudio)(void (*fill)(int16_t *out, int32_t frames));
};

extern const PlatformBackend windowbackend;
extern const PlatformBackend headlessbackend;
// The backend in use: the real window unless a test chose the headless one.
extern const PlatformBackend *platformbackend;

// Copies rectangles (null: the whole) between two pixel buffers of bytesperpixel-byte pixels, rows
// pitch bytes apart, each clipped to width x height (the part both buffers hold). Returns the
// pixels copied.
int64_t copyrects(const unsigned char *from, int32_t frompitch, unsigned char *to, int32_t topitch, int32_t width,
               int32_t height, int32_t bytesperpixel, const PlatformRect *rects, int32_t count);
// Writes "caption: text" to standard error; both backends do this for a message box.
void printmessagebox(const char *caption, const char *text);

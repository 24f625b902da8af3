// The routines a platform backend supplies; platform.cpp forwards every call to the backend in use.
#pragma once
#include "platform/platform.h"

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
    uint32_t (*blit)(int32_t from, int32_t to, const char *step);
    bool (*surfacelost)(int32_t surface);
    uint32_t (*restore)(int32_t surface, const char *step);
    void (*release)(int32_t surface);
    void (*keyboard)(unsigned char keys[256]);
    int (*peekmessage)(PlatformMessage *message);
    void (*minimise)();
    bool (*minimised)();
    void (*messagebox)(const char *caption, const char *text);
    void (*sleep)(uint32_t milliseconds);
    void (*usewindow)(int32_t width, int32_t height);
};

extern const PlatformBackend sdlbackend;
extern const PlatformBackend headlessbackend;
// The backend in use: the real window unless a test chose the headless one.
extern const PlatformBackend *platformbackend;

// Writes "caption: text" to standard error; both backends do this for a message box.
void printmessagebox(const char *caption, const char *text);

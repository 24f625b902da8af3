// The browser's real window: start-up, the one mode (the size the page gave the game), message
// boxes, sleeping and the backend's table.
#include "platform/backend.h"
#include "platform/webwindow.h"

#include <emscripten.h>

namespace webwindow {

Web web;

namespace {

EM_JS(void, showpointer, (bool show), {
    document.getElementById('screen').style.cursor = show ? 'default' : 'none';
});

EM_JS(void, pagemessage, (const char *caption, const char *text), {
    if (Module.onMessageBox)
        Module.onMessageBox(UTF8ToString(caption), UTF8ToString(text));
});

uint32_t registerclass(const char *) { return platformok; }

void *makewindow(const char *, int32_t, int32_t, const char *)
{
    static int window; // the page's canvas
    listen();
    return &window;
}

void showcursor(bool show) { showpointer(show); }
uint32_t createdisplay(const char *) { return platformok; }
bool hasdisplay() { return true; }
void releasedisplay() {}
// The page asks for the browser's full screen itself (F11 or its button); the game's canvas is
// scaled to it.
uint32_t cooperate(bool, const char *) { return platformok; }

// One mode: the window's size, which the page passes as --window=WIDTHxHEIGHT.
int32_t modecount() { return 1; }
PlatformMode mode(int32_t) { return {web.width ? web.width : 1280, web.height ? web.height : 720}; }

uint32_t setmode(int32_t width, int32_t height, int32_t bytesperpixel, const char *)
{
    if (bytesperpixel != 4 || width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return DDERR_INVALIDMODE; // a canvas's pixels are four bytes
    web.width = width;
    web.height = height;
    web.rgba.assign(size_t(width) * size_t(height), 0xFF000000u);
    web.whole = true;
    canvassize(width, height);
    return platformok;
}

void minimise() {}

void messagebox(const char *caption, const char *text)
{
    printmessagebox(caption, text);
    pagemessage(caption, text);
}

// Gives the browser its turn for that long (ASYNCIFY unwinds the game's loop meanwhile).
void sleep(uint32_t milliseconds) { emscripten_sleep(milliseconds); }

// The page's events reach the queue only while the browser has its turn, so a rest gives it a
// frame's turn at a time at most and the screen looks again.
void waitmessage(uint32_t milliseconds) { emscripten_sleep(milliseconds < 16 ? milliseconds : 16); }

void usewindow(int32_t width, int32_t height)
{
    if (width > 0 && height > 0)
        web.width = width, web.height = height;
}

} // namespace
} // namespace webwindow

using namespace webwindow;

const PlatformBackend windowbackend = {
    registerclass, makewindow, showcursor, createdisplay, hasdisplay, releasedisplay, cooperate, modecount, mode,
    setmode, createprimary, createbank, lock, unlock, blit, surfacelost, restore, release,
    keyboard, peekmessage, minimise, minimised, messagebox, sleep, waitmessage, usewindow, openaudio,
};

void platformusewindow()
{
    platformbackend = &windowbackend;
}

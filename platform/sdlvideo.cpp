// The real window on SDL2, video and start-up: the video system (and why there is no display), the
// borderless window, the OpenGL probe that settles the present path before the window exists, the
// display's modes and switching between full screen and a framed window, minimising, the message
// box and sleep; and the backend's table, which joins these to the other parts (sdlwindow.h).
#include "platform/backend.h"
#include "platform/sdlpad.h"
#include "platform/sdlwindow.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace sdlwindow {

Sdl sdl;

void complain(const char *step, const char *what)
{
    SDL_Log("%s: %s: %s", step ? step : "display", what, SDL_GetError());
}

namespace {

// Says once, in plain words, why the game cannot open its window and what it needs.
void nodisplay(const char *reason)
{
    static bool said = false;
    if (said)
        return;
    said = true;
    std::fprintf(stderr, "Tessary could not open a display: %s. It needs a graphical session (X11 or Wayland).\n",
                 reason && *reason ? reason : "no reason given");
    std::fflush(stderr);
}

bool startvideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    // The window-surface path must be the plain framebuffer, not a renderer in disguise.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        nodisplay(SDL_GetError());
        return false;
    }
    // Where no window system answers, SDL falls back to a driver that shows nothing; unless the
    // player asked for that driver by name, there is no display to play on.
    const char *driver = SDL_GetCurrentVideoDriver();
    const char *asked = SDL_getenv("SDL_VIDEODRIVER");
    bool invisible = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (invisible && !(asked && SDL_strcasecmp(asked, driver) == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        const char *x = SDL_getenv("DISPLAY"), *wayland = SDL_getenv("WAYLAND_DISPLAY");
        std::string reason = "no X11 or Wayland display answered";
        if ((!x || !*x) && (!wayland || !*wayland))
            reason += " (DISPLAY is not set)";
        else if (x && *x)
            reason += std::string(" (DISPLAY is \"") + x + "\")";
        SDL_SetError("%s", reason.c_str());
        nodisplay(reason.c_str());
        return false;
    }
    // The gamepads start with the first pump (peekmessage), once the first frame is up.
    SDL_AddEventWatch(watchkeys, nullptr);
    return true;
}

uint32_t registerclass(const char *step)
{
    if (startvideo())
        return 0;
    complain(step, "starting video");
    return DDERR_GENERIC;
}

// True when OpenGL on this display could only render in software (a rasteriser on the processor,
// which is always slower than the window surface): an X server without direct rendering, a
// software-only request, or a video driver with no display at all. Asks without loading OpenGL.
bool softwareopengl()
{
    const char *forced = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (forced && *forced && std::strcmp(forced, "0") != 0 && std::strcmp(forced, "false") != 0)
        return true;
    const char *driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)
        return true;
    if (std::strcmp(driver, "x11") != 0)
        return false;
    Display *x = XOpenDisplay(nullptr);
    if (!x)
        return false;
    int opcode, event, error;
    bool direct = XQueryExtension(x, "DRI3", &opcode, &event, &error) || XQueryExtension(x, "DRI2", &opcode, &event, &error);
    XCloseDisplay(x);
    return !direct;
}

// Decides the present path before the window exists where that needs no measuring:
// TESSARY_PRESENT=surface or renderer, or a display whose OpenGL renders in software (the window
// surface then, with OpenGL never loaded). True when the window must be able to take an OpenGL
// renderer, made so from the start so that the renderer never replaces it.
bool preparepath()
{
    if (sdl.path != Path::none)
        return sdl.path == Path::renderer;
    const char *forced = std::getenv("TESSARY_PRESENT");
    if (forced && std::strcmp(forced, "surface") == 0) {
        sdl.path = Path::surface;
        return false;
    }
    if (forced && std::strcmp(forced, "renderer") == 0) {
        sdl.path = Path::renderer;
        return SDL_GL_LoadLibrary(nullptr) == 0;
    }
    if (softwareopengl()) {
        sdl.path = Path::surface;
        SDL_Log("presenting through the window surface (OpenGL renders in software on this display)");
        return false;
    }
    return SDL_GL_LoadLibrary(nullptr) == 0;
}

void *makewindow(const char *title, int32_t width, int32_t height, const char *step)
{
    if (!startvideo()) {
        complain(step, "starting video");
        return nullptr;
    }
    uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | (preparepath() ? SDL_WINDOW_OPENGL : 0);
    // Borderless at (0, 0): where no window manager honours a full-screen request (Xvfb), the
    // window still covers the screen once it has the mode's size.
    sdl.window = SDL_CreateWindow(title, 0, 0, std::max(width, 1), std::max(height, 1), flags);
    if (!sdl.window) {
        complain(step, "creating the window");
        return nullptr;
    }
    SDL_StartTextInput();
    return sdl.window;
}

// Asks the window manager for full screen (or out of it) on X11 through _NET_WM_STATE, without
// waiting for an answer: before the window is mapped the state is the window's property, read when
// the manager maps it; after, a message to the root window. SDL's own request waits up to 100 ms for
// the window to move and resize, which a borderless window already covering the screen never does,
// so every start and every F11 would pay it in full. Where no manager runs, the borderless window at
// (0, 0) with the screen's size is full screen already. False where the window is not on X11.
bool askfullscreen(bool on)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl.window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    Display *x = info.info.x11.display;
    Window window = info.info.x11.window;
    Atom state = XInternAtom(x, "_NET_WM_STATE", False);
    Atom fullscreen = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False);
    if (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_HIDDEN) {
        if (on)
            XChangeProperty(x, window, state, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&fullscreen), 1);
        else
            XDeleteProperty(x, window, state);
    } else {
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = window;
        message.xclient.message_type = state;
        message.xclient.format = 32;
        message.xclient.data.l[0] = on ? 1 : 0; // _NET_WM_STATE_ADD or _REMOVE
        message.xclient.data.l[1] = long(fullscreen);
        message.xclient.data.l[3] = 1; // from an application
        XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    }
    XFlush(x);
    return true;
}

void showcursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

uint32_t createdisplay(const char *step)
{
    if (!startvideo()) {
        complain(step, "starting video");
        return DDERR_NODIRECTDRAWHW;
    }
    sdl.display = true;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.refresh_rate > 0)
        sdl.interval = std::chrono::microseconds(1000000 / desktop.refresh_rate);
    return 0;
}

bool hasdisplay() { return sdl.display; }

void releasedisplay()
{
    dropprimary();
    sdl.display = false;
    sdl.fullscreen = false;
    sdl.bytesperpixel = 0;
}

uint32_t cooperate(bool fullscreen, const char *)
{
    if (!sdl.display)
        return DDERR_NOTINITIALIZED;
    if (fullscreen && !sdl.window)
        return DDERR_NOHWND;
    sdl.fullscreen = fullscreen;
    return 0;
}

int32_t modecount() { return sdl.display ? std::max(SDL_GetNumDisplayModes(0), 0) : 0; }

PlatformMode mode(int32_t index)
{
    SDL_DisplayMode m;
    if (!sdl.display || SDL_GetDisplayMode(0, index, &m) != 0)
        return {0, 0};
    return {m.w, m.h};
}

uint32_t setmode(int32_t width, int32_t height, int32_t bytesperpixel, const char *step)
{
    if (!sdl.display)
        return DDERR_NOTINITIALIZED;
    bool listed = false;
    for (int32_t i = 0, n = modecount(); i < n && !listed; i++) {
        PlatformMode m = mode(i);
        listed = m.width == width && m.height == height;
    }
    // Three bytes a pixel only where the display itself stores pixels that way.
    SDL_DisplayMode desktop;
    bool threebytes = SDL_GetDesktopDisplayMode(0, &desktop) == 0 && SDL_BYTESPERPIXEL(desktop.format) == 3;
    bool windowed = sdl.windowwidth == width && sdl.windowheight == height;
    if (!(listed || windowed) || (bytesperpixel != 4 && !(bytesperpixel == 3 && threebytes)))
        return DDERR_INVALIDMODE;
    if (sdl.fullscreen && windowed) {
        // A window already framed at this size (back from being minimised) stays where it was put.
        int w = 0, h = 0;
        SDL_GetWindowSize(sdl.window, &w, &h);
        bool framed = !(SDL_GetWindowFlags(sdl.window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_BORDERLESS)) &&
                      w == width && h == height;
        if (!framed) {
            if (!askfullscreen(false))
                SDL_SetWindowFullscreen(sdl.window, 0);
            SDL_SetWindowBordered(sdl.window, SDL_TRUE);
            SDL_SetWindowSize(sdl.window, width, height);
            // Centred in the room the desktop leaves, but never off its top or left edge, where
            // the well's wall would be cut off.
            int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
            SDL_Rect room;
            if (SDL_GetDisplayUsableBounds(0, &room) == 0) {
                x = room.x + std::max(0, (room.w - width) / 2);
                y = room.y + std::max(0, (room.h - height) / 2);
            }
            SDL_SetWindowPosition(sdl.window, x, y);
        }
        SDL_ShowWindow(sdl.window);
        SDL_RaiseWindow(sdl.window);
    } else if (sdl.fullscreen) {
        SDL_SetWindowBordered(sdl.window, SDL_FALSE);
        SDL_SetWindowSize(sdl.window, width, height);
        SDL_SetWindowPosition(sdl.window, 0, 0);
        bool asked = askfullscreen(true);
        SDL_ShowWindow(sdl.window);
        if (!asked && SDL_SetWindowFullscreen(sdl.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            complain(step, "going full-screen");
        SDL_RaiseWindow(sdl.window);
    }
    sdl.modewidth = width;
    sdl.modeheight = height;
    sdl.bytesperpixel = bytesperpixel;
    sdl.wholenext = true;
    return 0;
}

void minimise()
{
    if (sdl.window)
        SDL_MinimizeWindow(sdl.window);
}

bool minimised() { return sdl.window && (SDL_GetWindowFlags(sdl.window) & SDL_WINDOW_MINIMIZED); }

void messagebox(const char *caption, const char *text)
{
    printmessagebox(caption, text);
    // Only the fatal path shows a box, and the game ends after it: the full-screen window would
    // only hide it.
    if (sdl.window)
        SDL_HideWindow(sdl.window);
    SDL_ShowCursor(SDL_ENABLE);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}

void sleep(uint32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

void usewindow(int32_t width, int32_t height)
{
    bool window = width > 0 && height > 0;
    sdl.windowwidth = window ? width : 0;
    sdl.windowheight = window ? height : 0;
}

} // namespace
} // namespace sdlwindow

using namespace sdlwindow;

const PlatformBackend windowbackend = {
    registerclass, makewindow, showcursor, createdisplay, hasdisplay, releasedisplay, cooperate, modecount, mode,
    setmode, createprimary, createbank, lock, unlock, blit, surfacelost, restore, release,
    keyboard, peekmessage, minimise, minimised, messagebox, sleep, waitmessage, usewindow, openaudio,
};

void platformusewindow()
{
    platformbackend = &windowbackend;
}

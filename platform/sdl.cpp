// The real window on SDL2: a borderless full-screen window, banks in memory shown through the window
// surface or a streaming texture, events turned into window messages, the keyboard by virtual key.
#include "platform/backend.h"
#include "platform/realwindow.h"
#include "platform/sdlpad.h"

#include <SDL.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Bank {
    int32_t width, height, bytesperpixel, pitch;
    std::vector<unsigned char> pixels;
    bool locked;
};

enum class Path { none, surface, renderer };

struct Sdl {
    SDL_Window *window = nullptr;
    bool display = false;
    bool fullscreen = false;
    int32_t windowwidth = 0, windowheight = 0; // a framed window of this size instead of full screen
    int32_t modewidth = 0, modeheight = 0, bytesperpixel = 0;
    int32_t primary = 0; // id of the primary surface, 0 when absent
    bool lost = false;
    Path path = Path::none; // chosen once, by measuring, at the first primary surface
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    std::map<int32_t, Bank> banks;
    int32_t nextid = 1;
    std::deque<PlatformMessage> queue;
    uint32_t buttons = 0;
    Clock::time_point due{};
    Clock::duration interval = std::chrono::microseconds(16667);
    bool pressed[SDL_NUM_SCANCODES] = {}; // went down since the keyboard was last read
    bool pacing = true;
    bool wholenext = true;                // the next frame shown covers the whole screen
    SDL_Surface *lastsurface = nullptr;   // the window surface the last frame went to
    std::vector<SDL_Rect> changed;        // the parts of the last frame that differed from the one before
    std::vector<SDL_Rect> clipped;        // the rectangles of the frame being shown, cut to the bank
};

Sdl sdl;

void complain(const char *step, const char *what)
{
    SDL_Log("%s: %s: %s", step ? step : "display", what, SDL_GetError());
}

// Sees every key press as it enters the queue, so a tap shorter than a frame still reads as down once.
// A press reads together with the Ctrl key held as it went down, so a Ctrl+Escape whose Ctrl comes
// up before the next read is still the chord, not a lone Escape.
int watchkeys(void *, SDL_Event *e)
{
    if (e->type == SDL_KEYDOWN && e->key.keysym.scancode < SDL_NUM_SCANCODES) {
        sdl.pressed[e->key.keysym.scancode] = true;
        if (e->key.keysym.mod & KMOD_LCTRL)
            sdl.pressed[SDL_SCANCODE_LCTRL] = true;
        if (e->key.keysym.mod & KMOD_RCTRL)
            sdl.pressed[SDL_SCANCODE_RCTRL] = true;
    }
    return 1;
}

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
    SDL_AddEventWatch(watchkeys, nullptr);
    startgamepads();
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

void droprenderer()
{
    if (sdl.texture)
        SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer)
        SDL_DestroyRenderer(sdl.renderer);
    sdl.texture = nullptr;
    sdl.renderer = nullptr;
}

void dropprimary()
{
    droprenderer();
    sdl.primary = 0;
}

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
        SDL_ShowWindow(sdl.window);
        if (SDL_SetWindowFullscreen(sdl.window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
            complain(step, "going full-screen");
        SDL_RaiseWindow(sdl.window);
    }
    sdl.modewidth = width;
    sdl.modeheight = height;
    sdl.bytesperpixel = bytesperpixel;
    sdl.wholenext = true;
    return 0;
}

Bank *findbank(int32_t id)
{
    auto it = sdl.banks.find(id);
    return it == sdl.banks.end() ? nullptr : &it->second;
}

uint32_t bankformat(int32_t bytesperpixel)
{
    // Both keep blue, green, red in memory order.
    return bytesperpixel == 3 ? SDL_PIXELFORMAT_BGR24 : SDL_PIXELFORMAT_RGB888;
}

bool makerenderer(bool vsync, const char *step)
{
    uint32_t flags = SDL_RENDERER_ACCELERATED | (vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    sdl.renderer = SDL_CreateRenderer(sdl.window, -1, flags);
    if (!sdl.renderer)
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    if (!sdl.renderer) {
        complain(step, "creating the renderer");
        return false;
    }
    sdl.texture = SDL_CreateTexture(sdl.renderer, bankformat(sdl.bytesperpixel), SDL_TEXTUREACCESS_STREAMING,
                                    sdl.modewidth, sdl.modeheight);
    if (!sdl.texture) {
        complain(step, "creating the texture");
        SDL_DestroyRenderer(sdl.renderer);
        sdl.renderer = nullptr;
        return false;
    }
    return true;
}

// Copies the rows of the rectangles of bank that differ from the window surface's pixels; leaves in
// sdl.changed, per rectangle, the rows that did, so the window system is only sent what changed (a
// pointer standing still is drawn again each frame, and shows the same).
void copychanged(const Bank &bank, unsigned char *to, int32_t topitch, const PlatformRect *rects, int32_t count)
{
    sdl.changed.clear();
    for (int32_t i = 0; i < count; i++) {
        int32_t left = std::max(rects[i].x, 0), top = std::max(rects[i].y, 0);
        int32_t right = int32_t(std::min<int64_t>(int64_t(rects[i].x) + rects[i].w, bank.width));
        int32_t bottom = int32_t(std::min<int64_t>(int64_t(rects[i].y) + rects[i].h, bank.height));
        if (left >= right || top >= bottom)
            continue;
        size_t offset = size_t(left) * size_t(bank.bytesperpixel), bytes = size_t(right - left) * size_t(bank.bytesperpixel);
        int32_t first = -1, last = -1;
        for (int32_t y = top; y < bottom; y++) {
            unsigned char *d = to + size_t(y) * size_t(topitch) + offset;
            const unsigned char *from = bank.pixels.data() + size_t(y) * size_t(bank.pitch) + offset;
            if (std::memcmp(d, from, bytes) == 0)
                continue;
            std::memcpy(d, from, bytes);
            first = first < 0 ? y : first;
            last = y;
        }
        if (first >= 0)
            sdl.changed.push_back({left, first, right - left, last + 1 - first});
    }
}

// Puts rectangles of one bank (null: the whole bank) on the screen by the chosen path; false when
// SDL refused. The first frame after the screen's contents were lost or replaced goes out whole.
bool show(const Bank &bank, const PlatformRect *rects, int32_t count)
{
    if (sdl.wholenext)
        rects = nullptr;
    // Cut to the bank here, so SDL never sees a rectangle whose far edge does not fit an int.
    sdl.clipped.clear();
    for (int32_t i = 0; rects && i < count; i++) {
        int32_t left = std::max(rects[i].x, 0), top = std::max(rects[i].y, 0);
        int32_t right = int32_t(std::min<int64_t>(int64_t(rects[i].x) + rects[i].w, std::min(bank.width, sdl.modewidth)));
        int32_t bottom = int32_t(std::min<int64_t>(int64_t(rects[i].y) + rects[i].h, std::min(bank.height, sdl.modeheight)));
        if (left < right && top < bottom)
            sdl.clipped.push_back({left, top, right - left, bottom - top});
    }
    static_assert(sizeof(SDL_Rect) == sizeof(PlatformRect), "SDL's rectangles and ours have one layout");
    if (rects) {
        rects = reinterpret_cast<const PlatformRect *>(sdl.clipped.data());
        count = int32_t(sdl.clipped.size());
    }
    const SDL_Rect *list = sdl.clipped.data();
    if (sdl.path == Path::renderer) {
        if (!sdl.renderer || !sdl.texture)
            return false;
        if (!rects) {
            if (SDL_UpdateTexture(sdl.texture, nullptr, bank.pixels.data(), bank.pitch) != 0)
                return false;
        } else {
            for (int32_t i = 0; i < count; i++) {
                const SDL_Rect &r = list[i];
                const unsigned char *from = bank.pixels.data() + size_t(r.y) * size_t(bank.pitch) +
                                            size_t(r.x) * size_t(bank.bytesperpixel);
                if (SDL_UpdateTexture(sdl.texture, &r, from, bank.pitch) != 0)
                    return false;
            }
        }
        if (SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr) != 0)
            return false;
        SDL_RenderPresent(sdl.renderer);
        sdl.wholenext = false;
        return true;
    }
    SDL_Surface *target = SDL_GetWindowSurface(sdl.window);
    if (!target)
        return false;
    if (target != sdl.lastsurface || target->w != bank.width || target->h != bank.height)
        rects = nullptr; // a new window surface, or one the bank is scaled onto: it all goes out
    sdl.lastsurface = target;
    int failed = 0;
    if (target->w == bank.width && target->h == bank.height && target->format->format == bankformat(bank.bytesperpixel)) {
        if (SDL_LockSurface(target) != 0)
            return false;
        if (rects) {
            copychanged(bank, static_cast<unsigned char *>(target->pixels), target->pitch, rects, count);
            list = sdl.changed.data();
            count = int32_t(sdl.changed.size());
        } else {
            copyrects(bank.pixels.data(), bank.pitch, static_cast<unsigned char *>(target->pixels), target->pitch,
                      bank.width, bank.height, bank.bytesperpixel, rects, count);
        }
        SDL_UnlockSurface(target);
    } else {
        SDL_Surface *source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char *>(bank.pixels.data()),
                                                                 bank.width, bank.height, bank.bytesperpixel * 8,
                                                                 bank.pitch, bankformat(bank.bytesperpixel));
        if (!source)
            return false;
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        if (target->w != bank.width || target->h != bank.height) {
            failed = SDL_BlitScaled(source, nullptr, target, nullptr);
        } else if (!rects) {
            failed = SDL_BlitSurface(source, nullptr, target, nullptr);
        } else {
            for (int32_t i = 0; i < count && failed == 0; i++) {
                SDL_Rect from = list[i], to = list[i];
                failed = SDL_BlitSurface(source, &from, target, &to);
            }
        }
        SDL_FreeSurface(source);
    }
    if (failed != 0)
        return false;
    if (rects && count > 0 && SDL_UpdateWindowSurfaceRects(sdl.window, list, count) != 0)
        return false;
    if (!rects && SDL_UpdateWindowSurface(sdl.window) != 0)
        return false;
    sdl.wholenext = false;
    return true;
}

// Milliseconds per frame of the current path: the median of three frames of black after one that
// pays for setting up. Gives up early, with what it has, once a frame takes longer than limit.
double timepath(double limit)
{
    Bank black{sdl.modewidth, sdl.modeheight, sdl.bytesperpixel, sdl.modewidth * sdl.bytesperpixel, {}, false};
    black.pixels.assign(size_t(black.pitch) * size_t(black.height), 0);
    if (!show(black, nullptr, 0))
        return 1e9;
    double times[3];
    for (int i = 0; i < 3; i++) {
        auto start = Clock::now();
        if (!show(black, nullptr, 0))
            return 1e9;
        times[i] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (times[i] > limit)
            return times[i];
    }
    std::sort(times, times + 3);
    return times[1];
}

// The window surface (one copy, then the window system's) and a streaming texture (a copy into the
// texture, then the renderer's draw) are timed on this display; the faster one is kept for the run.
// Only where OpenGL may be accelerated: preparepath settles every other case before the window.
void choosepath(const char *step)
{
    sdl.path = Path::surface;
    double surfaced = timepath(1e9);
    // A renderer that is plainly slower (a software rasteriser behind the accelerated name) is not
    // timed to the end.
    sdl.path = Path::renderer;
    double rendered = makerenderer(false, step) ? timepath(2 * surfaced) : 1e9;
    dropprimary();
    sdl.path = surfaced <= rendered ? Path::surface : Path::renderer;
    SDL_Log("presenting through the %s (%.2f ms a frame; the %s took %.2f ms)",
            sdl.path == Path::surface ? "window surface" : "renderer", std::min(surfaced, rendered),
            sdl.path == Path::surface ? "renderer" : "window surface", std::max(surfaced, rendered));
}

uint32_t createprimary(int32_t *surface, const char *step)
{
    if (!sdl.display || sdl.bytesperpixel == 0)
        return DDERR_NOTINITIALIZED;
    if (!sdl.fullscreen)
        return DDERR_NOCOOPERATIVELEVELSET;
    if (sdl.path == Path::none)
        choosepath(step);
    if (sdl.path == Path::renderer && !sdl.renderer && !makerenderer(true, step))
        return DDERR_GENERIC;
    if (sdl.path == Path::surface && !SDL_GetWindowSurface(sdl.window)) {
        complain(step, "getting the window surface");
        return DDERR_GENERIC;
    }
    sdl.primary = sdl.nextid++;
    sdl.lost = false;
    sdl.wholenext = true;
    sdl.due = Clock::now();
    *surface = sdl.primary;
    return 0;
}

uint32_t createbank(int32_t width, int32_t height, int32_t *surface, const char *)
{
    if (!sdl.display || sdl.bytesperpixel == 0)
        return DDERR_NOTINITIALIZED;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return DDERR_INVALIDPARAMS;
    Bank bank{width, height, sdl.bytesperpixel, 0, {}, false};
    bank.pitch = (width * bank.bytesperpixel + 15) & ~15; // rows start on 16-byte boundaries
    bank.pixels.assign(size_t(bank.pitch) * size_t(height), 0);
    *surface = sdl.nextid++;
    sdl.banks[*surface] = std::move(bank);
    return 0;
}

uint32_t lock(int32_t surface, unsigned char **pixels, int32_t *pitch, const char *)
{
    Bank *bank = findbank(surface);
    if (!bank)
        return surface != 0 && surface == sdl.primary ? DDERR_UNSUPPORTED : DDERR_INVALIDOBJECT;
    if (bank->locked)
        return DDERR_SURFACEBUSY;
    bank->locked = true;
    *pixels = bank->pixels.data();
    *pitch = bank->pitch;
    return 0;
}

uint32_t unlock(int32_t surface, const char *)
{
    Bank *bank = findbank(surface);
    if (!bank)
        return DDERR_INVALIDOBJECT;
    if (!bank->locked)
        return DDERR_NOTLOCKED;
    bank->locked = false;
    return 0;
}

// Holds the caller until the next refresh is due, so the game never runs faster than the display.
// presenting: a frame will be shown after the wait.
void pace(bool presenting)
{
    if (!sdl.pacing)
        return;
    auto now = Clock::now();
    if (now < sdl.due) {
        std::this_thread::sleep_for(sdl.due - now);
        now = Clock::now();
    }
    // With vsync the present itself waits; the pacing then only stops a display that ignores vsync
    // from running free, and stays a quarter interval early so it never costs a refresh. A frame
    // that shows nothing has no present to wait in, so it waits the whole interval here.
    auto step = sdl.path == Path::renderer && presenting ? sdl.interval * 3 / 4 : sdl.interval;
    sdl.due = std::max(sdl.due + step, now);
}

uint32_t blit(int32_t from, int32_t to, const PlatformRect *rects, int32_t count, const char *step)
{
    Bank *source = findbank(from);
    if (!source)
        return DDERR_INVALIDOBJECT;
    if (source->locked)
        return DDERR_SURFACEBUSY;
    if (to != 0 && to == sdl.primary) {
        if (sdl.lost)
            return DDERR_SURFACELOST;
        bool presenting = !rects || count > 0 || sdl.wholenext;
        pace(presenting);
        if (presenting && !show(*source, rects, count)) {
            complain(step, "showing a frame");
            return DDERR_GENERIC;
        }
        return 0;
    }
    Bank *target = findbank(to);
    if (!target)
        return DDERR_INVALIDOBJECT;
    if (target->locked)
        return DDERR_SURFACEBUSY;
    if (source->bytesperpixel != target->bytesperpixel)
        return DDERR_INVALIDPARAMS;
    copyrects(source->pixels.data(), source->pitch, target->pixels.data(), target->pitch,
              std::min(source->width, target->width), std::min(source->height, target->height),
              source->bytesperpixel, rects, count);
    return 0;
}

bool surfacelost(int32_t surface) { return surface != 0 && surface == sdl.primary && sdl.lost; }

uint32_t restore(int32_t surface, const char *step)
{
    if (surface == 0 || surface != sdl.primary)
        return findbank(surface) ? 0 : DDERR_INVALIDOBJECT;
    if (sdl.path == Path::renderer) {
        droprenderer();
        if (!makerenderer(true, step))
            return DDERR_SURFACELOST;
    }
    sdl.lost = false;
    sdl.wholenext = true;
    return 0;
}

void release(int32_t surface)
{
    if (surface != 0 && surface == sdl.primary)
        dropprimary();
    else
        sdl.banks.erase(surface);
}

// ---- keyboard ----

constexpr int maxcodes = 3;

int32_t codesfor(SDL_Scancode sc, int32_t codes[maxcodes])
{
    int32_t n = 0;
    auto add = [&](int32_t code) {
        if (n < maxcodes)
            codes[n++] = code;
    };
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) {
        add(0x31 + (sc - SDL_SCANCODE_1));
        return n;
    }
    if (sc == SDL_SCANCODE_0) {
        add(0x30);
        return n;
    }
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) {
        add(0x70 + (sc - SDL_SCANCODE_F1));
        return n;
    }
    if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) {
        add(0x61 + (sc - SDL_SCANCODE_KP_1));
        return n;
    }
    switch (sc) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: add(0x0D); return n;
    case SDL_SCANCODE_BACKSPACE: add(0x08); return n;
    case SDL_SCANCODE_TAB: add(0x09); return n;
    case SDL_SCANCODE_ESCAPE: add(0x1B); return n;
    case SDL_SCANCODE_SPACE: add(0x20); return n;
    case SDL_SCANCODE_LSHIFT: add(0x10); add(0xA0); return n;
    case SDL_SCANCODE_RSHIFT: add(0x10); add(0xA1); return n;
    case SDL_SCANCODE_LCTRL: add(0x11); add(0xA2); return n;
    case SDL_SCANCODE_RCTRL: add(0x11); add(0xA3); return n;
    case SDL_SCANCODE_LALT: add(0x12); add(0xA4); return n;
    case SDL_SCANCODE_RALT: add(0x12); add(0xA5); return n;
    case SDL_SCANCODE_LGUI: add(0x5B); return n;
    case SDL_SCANCODE_RGUI: add(0x5C); return n;
    case SDL_SCANCODE_PAUSE: add(0x13); return n;
    case SDL_SCANCODE_CAPSLOCK: add(0x14); return n;
    case SDL_SCANCODE_PAGEUP: add(0x21); return n;
    case SDL_SCANCODE_PAGEDOWN: add(0x22); return n;
    case SDL_SCANCODE_END: add(0x23); return n;
    case SDL_SCANCODE_HOME: add(0x24); return n;
    case SDL_SCANCODE_LEFT: add(0x25); return n;
    case SDL_SCANCODE_UP: add(0x26); return n;
    case SDL_SCANCODE_RIGHT: add(0x27); return n;
    case SDL_SCANCODE_DOWN: add(0x28); return n;
    case SDL_SCANCODE_INSERT: add(0x2D); return n;
    case SDL_SCANCODE_DELETE: add(0x2E); return n;
    case SDL_SCANCODE_KP_0: add(0x60); return n;
    default: break;
    }
    // Letters follow the keyboard layout, as virtual keys do; before the video system has read the
    // layout, the key's place on a US keyboard decides.
    SDL_Keycode key = SDL_GetKeyFromScancode(sc);
    if (key >= SDLK_a && key <= SDLK_z)
        add(0x41 + (key - SDLK_a));
    else if (key == SDLK_UNKNOWN && sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        add(0x41 + (sc - SDL_SCANCODE_A));
    return n;
}

void keyboard(unsigned char keys[256])
{
    std::memset(keys, 0, 256);
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    pollgamepads();
    SDL_PumpEvents();
    int count = 0;
    const Uint8 *state = SDL_GetKeyboardState(&count);
    for (int sc = 0; sc < count && sc < SDL_NUM_SCANCODES; sc++) {
        bool down = state[sc] || sdl.pressed[sc];
        sdl.pressed[sc] = false;
        if (!down)
            continue;
        int32_t codes[maxcodes];
        int32_t n = codesfor(SDL_Scancode(sc), codes);
        for (int32_t i = 0; i < n; i++)
            keys[codes[i]] = 0x80;
    }
}

// ---- messages ----

intptr_t position(int32_t x, int32_t y)
{
    // Window pixels to mode pixels, where the window was given a size other than the mode's.
    int w = 0, h = 0;
    SDL_GetWindowSize(sdl.window, &w, &h);
    if (w > 0 && h > 0 && sdl.modewidth > 0 && (w != sdl.modewidth || h != sdl.modeheight)) {
        x = int32_t(int64_t(x) * sdl.modewidth / w);
        y = int32_t(int64_t(y) * sdl.modeheight / h);
    }
    x = std::clamp(x, 0, 0xFFFF);
    y = std::clamp(y, 0, 0xFFFF);
    return intptr_t(uint32_t(y) << 16 | uint32_t(x));
}

uint32_t buttonbit(uint8_t button)
{
    return button == SDL_BUTTON_LEFT ? 1u : button == SDL_BUTTON_RIGHT ? 2u : 0u;
}

void translate(const SDL_Event &e)
{
    auto post = [](uint32_t message, uintptr_t wparam, intptr_t lparam) { sdl.queue.push_back({message, wparam, lparam}); };
    switch (e.type) {
    case SDL_QUIT: post(WM_QUIT, 0, 0); break;
    case SDL_TEXTINPUT:
        for (const char *c = e.text.text; *c; c++)
            post(WM_CHAR, static_cast<unsigned char>(*c), 0);
        break;
    case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_BACKSPACE)
            post(WM_CHAR, 8, 0);
        else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
            post(WM_CHAR, 13, 0);
        break;
    case SDL_MOUSEMOTION: post(WM_MOUSEMOVE, sdl.buttons, position(e.motion.x, e.motion.y)); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        uint32_t bit = buttonbit(e.button.button);
        if (!bit)
            break;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        sdl.buttons = down ? sdl.buttons | bit : sdl.buttons & ~bit;
        uint32_t message = bit == 1 ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP) : (down ? WM_RBUTTONDOWN : WM_RBUTTONUP);
        post(message, sdl.buttons, position(e.button.x, e.button.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        int32_t y = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        int32_t distance = std::clamp(y * 120, -32768, 32767);
        int mx = 0, my = 0;
        SDL_GetMouseState(&mx, &my);
        post(WM_MOUSEWHEEL, uintptr_t(uint16_t(int16_t(distance))) << 16 | sdl.buttons, position(mx, my));
        break;
    }
    case SDL_WINDOWEVENT:
        // Whatever the window showed may be gone: the next frame repaints it all.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_MINIMIZED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            sdl.wholenext = true;
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED)
            post(WM_PAINT, 0, 0);
        else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
            post(WM_ACTIVATEAPP, e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ? 1 : 0, 0);
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        if (sdl.path == Path::renderer && sdl.primary)
            sdl.lost = true;
        break;
    default: gamepadevent(e, sdl.queue); break;
    }
}

int peekmessage(PlatformMessage *message)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return 0;
    SDL_Event e;
    while (sdl.queue.empty() && SDL_PollEvent(&e))
        translate(e);
    if (sdl.queue.empty())
        return 0;
    *message = sdl.queue.front();
    sdl.queue.pop_front();
    return 1;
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

const PlatformBackend sdlbackend = {
    registerclass, makewindow, showcursor, createdisplay, hasdisplay, releasedisplay, cooperate, modecount, mode,
    setmode, createprimary, createbank, lock, unlock, blit, surfacelost, restore, release,
    keyboard, peekmessage, minimise, minimised, messagebox, sleep, usewindow,
};

int32_t platformvirtualkeys(const char *keyname, int32_t codes[3])
{
    SDL_Scancode sc = SDL_GetScancodeFromName(keyname);
    return sc == SDL_SCANCODE_UNKNOWN ? 0 : codesfor(sc, codes);
}

int32_t platformkeychar(const char *keyname)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDL_GetKeyFromName(keyname);
    size_t before = sdl.queue.size();
    translate(e);
    if (sdl.queue.size() == before)
        return -1;
    int32_t c = int32_t(sdl.queue.back().wparam);
    sdl.queue.pop_back();
    return c;
}

const char *platformpresentpath()
{
    return sdl.path == Path::surface ? "surface" : sdl.path == Path::renderer ? "renderer" : "";
}

void platformusepresentpath(const char *path)
{
    sdl.path = std::strcmp(path, "surface") == 0 ? Path::surface
             : std::strcmp(path, "renderer") == 0 ? Path::renderer : Path::none;
}

void platformpacing(bool on) { sdl.pacing = on; }

void platformusewindow()
{
    platformbackend = &sdlbackend;
}

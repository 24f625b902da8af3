// The real window on SDL2, presenting: banks in memory, the primary surface shown through the window
// surface or a streaming texture (whichever is faster here, timed once), only the rectangles that
// changed, and the pacing that holds the game to the display's refresh.
#include "platform/backend.h"
#include "platform/realwindow.h"
#include "platform/sdlwindow.h"

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace sdlwindow {
namespace {

void droprenderer()
{
    if (sdl.texture)
        SDL_DestroyTexture(sdl.texture);
    if (sdl.renderer)
        SDL_DestroyRenderer(sdl.renderer);
    sdl.texture = nullptr;
    sdl.renderer = nullptr;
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

} // namespace

void dropprimary()
{
    droprenderer();
    sdl.primary = 0;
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

void *allocatescreen(size_t bytes)
{
    constexpr size_t huge = size_t(2) << 20;
    if (bytes < huge) {
        void *p = std::malloc(bytes ? bytes : 1);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    size_t rounded = (bytes + huge - 1) / huge * huge;
    void *p = std::aligned_alloc(huge, rounded);
    if (!p)
        throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE);
    return p;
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

} // namespace sdlwindow

using namespace sdlwindow;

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

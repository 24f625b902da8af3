// Forwards the platform calls to the backend in use.
#include "platform/backend.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The real window is the default in every program that links its backend. The reference is weak, so
// that a program that never opens a window (the gallery, the tools) does not bring in the real
// window's backend, and SDL with it, by this line alone: without it the default is the headless one.
extern const PlatformBackend windowbackend __attribute__((weak));
// Taking the address of a weak symbol that no linked file defines gives null, so this choice falls
// to the headless backend unless the window backend is linked in; it is made at static
// initialisation, before any platform call.
const PlatformBackend *platformbackend = &windowbackend ? &windowbackend : &headlessbackend;

// Copies rectangles of pixels between two buffers with their own row pitches, clipped to width x
// height, and returns the number of pixels copied (not bytes). Null rects means the whole area;
// non-null rects with count 0 copy nothing.
int64_t copyrects(const unsigned char *from, int32_t frompitch, unsigned char *to, int32_t topitch, int32_t width,
                  int32_t height, int32_t bytesperpixel, const PlatformRect *rects, int32_t count)
{
    if (!rects) {
        // When both pitches equal the packed row width, the image is one contiguous block and one
        // memcpy does it: 640x480 at 4 bytes with both pitches 2560 copies 1228800 bytes and
        // returns 307200.
        if (frompitch == topitch && int64_t(width) * bytesperpixel == frompitch) {
            std::memcpy(to, from, size_t(frompitch) * size_t(height));
            return int64_t(width) * height;
        }
        // Padded or unequal pitches fall back to one full-size rectangle, copied row by row, width
        // times bytesperpixel bytes each, so the padding at the row ends is left untouched.
        PlatformRect all{0, 0, width, height};
        return copyrects(from, frompitch, to, topitch, width, height, bytesperpixel, &all, 1);
    }
    int64_t copied = 0;
    for (int32_t i = 0; i < count; i++) {
        // Clipping in 64 bits keeps x + w from overflowing. A rectangle at x -5 with w 10 on a
        // 640-wide surface clips to columns 0..4, five pixels per row.
        int64_t left = std::max<int64_t>(rects[i].x, 0), top = std::max<int64_t>(rects[i].y, 0);
        int64_t right = std::min<int64_t>(int64_t(rects[i].x) + rects[i].w, width);
        int64_t bottom = std::min<int64_t>(int64_t(rects[i].y) + rects[i].h, height);
        // Rectangles that are empty or lie wholly outside the surface copy nothing and add nothing
        // to the count.
        if (left >= right || top >= bottom)
            continue;
        size_t offset = size_t(left) * size_t(bytesperpixel), bytes = size_t(right - left) * size_t(bytesperpixel);
        for (int64_t y = top; y < bottom; y++)
            std::memcpy(to + size_t(y) * size_t(topitch) + offset, from + size_t(y) * size_t(frompitch) + offset, bytes);
        // Overlapping rectangles are copied and counted once for each rectangle, so the total can
        // exceed width times height.
        copied += (right - left) * (bottom - top);
    }
    return copied;
}

// Writes "caption: text" and flushes at once, so the line reaches standard error even when the
// program ends straight after.
void printmessagebox(const char *caption, const char *text)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
}

// Each call from here on forwards to whichever backend platformbackend points at when it is made;
// only the two copies below add a step of their own.
uint32_t platformregisterclass(const char *step) { return platformbackend->registerclass(step); }
void *platformmakewindow(const char *title, int32_t width, int32_t height, const char *step)
{
    return platformbackend->makewindow(title, width, height, step);
}
void platformshowcursor(bool show) { platformbackend->showcursor(show); }
uint32_t platformcreatedisplay(const char *step) { return platformbackend->createdisplay(step); }
bool platformhasdisplay() { return platformbackend->hasdisplay(); }
void platformreleasedisplay() { platformbackend->releasedisplay(); }
uint32_t platformcooperate(bool fullscreen, const char *step) { return platformbackend->cooperate(fullscreen, step); }
int32_t platformmodecount() { return platformbackend->modecount(); }
PlatformMode platformmode(int32_t index) { return platformbackend->mode(index); }
void platformusewindow(int32_t width, int32_t height) { platformbackend->usewindow(width, height); }
uint32_t platformsetmode(int32_t width, int32_t height, int32_t bytesperpixel, const char *step)
{
    return platformbackend->setmode(width, height, bytesperpixel, step);
}
uint32_t platformcreateprimary(int32_t *surface, const char *step) { return platformbackend->createprimary(surface, step); }
uint32_t platformcreatebank(int32_t width, int32_t height, int32_t *surface, const char *step)
{
    return platformbackend->createbank(width, height, surface, step);
}
uint32_t platformlock(int32_t surface, unsigned char **pixels, int32_t *pitch, const char *step)
{
    return platformbackend->lock(surface, pixels, pitch, step);
}
uint32_t platformunlock(int32_t surface, const char *step) { return platformbackend->unlock(surface, step); }
// A whole copy hands the backend null rectangles with count 0.
uint32_t platformblit(int32_t from, int32_t to, const char *step) { return platformbackend->blit(from, to, nullptr, 0, step); }
uint32_t platformblitrects(int32_t from, int32_t to, const PlatformRect *rects, int32_t count, const char *step)
{
    // Null rectangles from the caller become one empty rectangle with count 0. The backend never
    // sees null here, so "none" shows nothing instead of the whole bank.
    static const PlatformRect none{0, 0, 0, 0};
    return platformbackend->blit(from, to, rects ? rects : &none, rects ? count : 0, step);
}
bool platformsurfacelost(int32_t surface) { return platformbackend->surfacelost(surface); }
uint32_t platformrestore(int32_t surface, const char *step) { return platformbackend->restore(surface, step); }
void platformrelease(int32_t surface) { platformbackend->release(surface); }
void platformkeyboard(unsigned char keys[256]) { platformbackend->keyboard(keys); }
int platformpeekmessage(PlatformMessage *message) { return platformbackend->peekmessage(message); }
void platformminimise() { platformbackend->minimise(); }
bool platformminimised() { return platformbackend->minimised(); }
void platformmessagebox(const char *caption, const char *text) { platformbackend->messagebox(caption, text); }
void platformsleep(uint32_t milliseconds) { platformbackend->sleep(milliseconds); }
void platformwaitmessage(uint32_t milliseconds) { platformbackend->waitmessage(milliseconds); }

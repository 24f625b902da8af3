// Presenting frames: shad goes to the screen whole; back is copied over shad for the next frame.
#include "gfx/present.h"

#include "gfx/banks.h"
#include "gfx/display.h"
#include "gfx/error.h"
#include "platform/platform.h"

#include <cstring>
#include <utility>

namespace {

void report(const char *step, uint32_t result) { GraphicsError(step, result); }

} // namespace

void cclb()
{
    const char *step = "cclb - unlocking shad";
    report(step, platformunlock(shadbank.surface, step));
    step = "cclb - unlocking back";
    report(step, platformunlock(backbank.surface, step));
    ddunlosesurface(primarysurface);
    step = "cclb - blitting shad";
    report(step, platformblit(shadbank.surface, primarysurface, step));
    step = "cclb - blitting back";
    report(step, platformblit(backbank.surface, shadbank.surface, step));
    step = "cclb - locking shad";
    report(step, platformlock(shadbank.surface, &shadpixels, &shadpitch, step));
    step = "cclb - locking back";
    report(step, platformlock(backbank.surface, &backpixels, &backpitch, step));
}

void swapbanks()
{
    std::swap(shadbank, backbank);
    std::swap(shadpixels, backpixels);
    std::swap(shadpitch, backpitch);
}

void showbank()
{
    // Reports nothing: a failed lock leaves the previous pointer, which stays valid for our banks.
    platformunlock(shadbank.surface, "showbank - unlocking shad");
    platformblit(shadbank.surface, primarysurface, "showbank - blitting shad");
    platformlock(shadbank.surface, &shadpixels, &shadpitch, "showbank - locking shad");
}

void clearbank(unsigned char value)
{
    if (shadpixels)
        std::memset(shadpixels, value, size_t(screenheight) * size_t(shadpitch));
}

void showandclear(unsigned char value)
{
    showbank();
    clearbank(value);
}

void blankscreen(unsigned char value)
{
    clearbank(value);
    showandclear(value);
}

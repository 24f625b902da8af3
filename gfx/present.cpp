// Presenting frames: shad goes to the screen and back is copied over shad, each only where the
// damage lists say the two may differ.
#include "gfx/present.h"

#include "gfx/banks.h"
#include "gfx/damage.h"
#include "gfx/error.h"
#include "gfx/screen.h"
#include "platform/platform.h"

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace {

void report(const char *step, uint32_t result) { GraphicsError(step, result, Failure::fatal); }

std::vector<DamageRect> rects;
std::vector<PlatformRect> platformrects;

// Copies the parts of bank from that d lists onto to; onto the primary as a few rectangles.
uint32_t blitdamage(int32_t from, int32_t to, const Damage &d, bool present, const char *step)
{
    if (wholeframeson())
        return platformblit(from, to, step);
    if (present)
        damagepresentrects(d, rects);
    else
        damagerects(d, rects);
    platformrects.resize(rects.size());
    for (size_t i = 0; i < rects.size(); i++)
        platformrects[i] = {rects[i].x, rects[i].y, rects[i].w, rects[i].h};
    return platformblitrects(from, to, platformrects.data(), int32_t(platformrects.size()), step);
}

// shad is on the screen now; back differs from the screen wherever it differs from shad.
void shown()
{
    damageclear(shaddamage.screen);
    damageclear(backdamage.screen);
    damagemerge(backdamage.screen, pairdamage);
}

// back was copied over shad wherever the two differed: shad now differs from the screen there too.
void copied()
{
    damagemerge(shaddamage.screen, pairdamage);
    if (shaddamage.fillbyte >= 0)
        damagemerge(shaddamage.fill, pairdamage);
    damageclear(pairdamage);
}

} // namespace

void ddunlosesurface(int32_t surface)
{
    if (surface && platformsurfacelost(surface)) {
        const char *step = "ddunlosesurface";
        report(step, platformrestore(surface, step));
    }
}

void cclb()
{
    const char *step = "cclb - unlocking shad";
    report(step, platformunlock(shadbank.surface, step));
    step = "cclb - unlocking back";
    report(step, platformunlock(backbank.surface, step));
    ddunlosesurface(primarysurface);
    step = "cclb - blitting shad";
    report(step, blitdamage(shadbank.surface, primarysurface, shaddamage.screen, true, step));
    shown();
    step = "cclb - blitting back";
    report(step, blitdamage(backbank.surface, shadbank.surface, pairdamage, false, step));
    copied();
    step = "cclb - locking shad";
    report(step, platformlock(shadbank.surface, &shadpixels, &shadpitch, step));
    step = "cclb - locking back";
    report(step, platformlock(backbank.surface, &backpixels, &backpitch, step));
}

void copyback()
{
    const char *step = "copyback - unlocking shad";
    report(step, platformunlock(shadbank.surface, step));
    step = "copyback - unlocking back";
    report(step, platformunlock(backbank.surface, step));
    step = "copyback - blitting back";
    report(step, blitdamage(backbank.surface, shadbank.surface, pairdamage, false, step));
    copied();
    step = "copyback - locking shad";
    report(step, platformlock(shadbank.surface, &shadpixels, &shadpitch, step));
    step = "copyback - locking back";
    report(step, platformlock(backbank.surface, &backpixels, &backpitch, step));
}

void swapbanks()
{
    std::swap(shadbank, backbank);
    std::swap(shadpixels, backpixels);
    std::swap(shadpitch, backpitch);
    std::swap(shaddamage, backdamage);
}

void showbank()
{
    // Reports nothing: a failed lock leaves the previous pointer, which stays valid for our banks.
    platformunlock(shadbank.surface, "showbank - unlocking shad");
    blitdamage(shadbank.surface, primarysurface, shaddamage.screen, true, "showbank - blitting shad");
    shown();
    platformlock(shadbank.surface, &shadpixels, &shadpitch, "showbank - locking shad");
}

void clearbank(unsigned char value)
{
    if (!shadpixels)
        return;
    if (!wholeframeson() && shaddamage.fillbyte == value) {
        // The bank still holds value everywhere nothing was drawn since it was last filled.
        damagerects(shaddamage.fill, rects);
        for (const DamageRect &r : rects)
            for (int32_t y = r.y; y < r.y + r.h; y++)
                std::memset(shadpixels + ptrdiff_t(y) * shadpitch + ptrdiff_t(r.x) * colourmode, value,
                            size_t(r.w) * size_t(colourmode));
        damagemerge(shaddamage.screen, shaddamage.fill);
        damagemerge(pairdamage, shaddamage.fill);
    } else {
        std::memset(shadpixels, value, size_t(screenheight) * size_t(shadpitch));
        damagewhole(shaddamage.screen);
        damagewhole(pairdamage);
    }
    damageclear(shaddamage.fill);
    shaddamage.fillbyte = value;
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


// Display set-up: the largest mode, the primary surface and the two banks kept locked in memory.
#include "gfx/display.h"

#include "gfx/banks.h"
#include "gfx/damage.h"
#include "gfx/draw.h"
#include "gfx/error.h"
#include "gfx/window.h"
#include "gfx/present.h"
#include "platform/platform.h"
#include "util/shutdown.h"

#include <cstdio>

BankSlot shadbank, backbank;
int32_t primarysurface;

namespace {

// Reports a platform call under its step name: the call is told the same name.
void report(const char *step, uint32_t result) { GraphicsError(step, result, Failure::fatal); }

} // namespace

void initgraphics(void *instance, int32_t width, int32_t height, const char *title, int32_t mode, bool)
{
    // The display is given back however the process ends.
    atshutdown(releasegraphics);
    // The game always asks for both banks; cclb needs them, so both are always made.
    makewindow(instance, width, height, title);
    if (screenwidth == 0 || screenheight == 0)
        choosemode(&screenwidth, &screenheight, mode);
    colourmode = mode;
    directxsetup(colourmode);
    makebanks();
    setdrawtable();
    blankscreen(0);
}

void choosemode(int32_t *w, int32_t *h, int32_t mode)
{
    if (!platformhasdisplay())
        platformcreatedisplay("choosemode - creating DirectDraw");
    platformcooperate(false, "choosemode - setting cooperative level");
    int32_t bestwidth = 0, bestheight = 0;
    // One attempt only: when the largest mode cannot be set (or no mode is offered at all, 0x0),
    // another pass would find the same mode again.
    for (bool again = false;; again = true) {
        if (again) {
            char message[64];
            std::snprintf(message, sizeof message, "Going to exclude %dx%d", bestwidth, bestheight);
            fatal(message);
        }
        bestwidth = bestheight = 0;
        int32_t count = platformmodecount();
        for (int32_t i = 0; i < count; i++) {
            PlatformMode m = platformmode(i);
            if (m.width > bestwidth || (m.width == bestwidth && m.height > bestheight)) {
                bestwidth = m.width;
                bestheight = m.height;
            }
        }
        if (setmode(bestwidth, bestheight, mode))
            break;
    }
    if (w)
        *w = bestwidth;
    if (h)
        *h = bestheight;
}

int setmode(int32_t w, int32_t h, int32_t mode)
{
    // A mode that cannot be set is logged, not fatal: choosemode tries another (the step's name keeps
    // the leading '-' the log has always shown for it).
    const char *step = "-directxsetup,24bit - setting display mode";
    // 24 bits first when the caller asks for colour mode 3 (the game always does); a rebuild in
    // colour mode 4 goes straight to 32 so the banks keep their layout.
    if (mode == 3 && platformsetmode(w, h, 3, step) == 0) {
        colourmode = 3;
        return 1;
    }
    uint32_t result = platformsetmode(w, h, 4, step);
    if (result == 0) {
        colourmode = 4;
        return 1;
    }
    GraphicsError(step, result, Failure::logged);
    return 0;
}

void directxsetup(int32_t mode)
{
    if (!platformhasdisplay()) {
        const char *step = "directxsetup - creating DirectDraw";
        report(step, platformcreatedisplay(step));
    }
    const char *step = "directxsetup - setting cooperative level";
    report(step, platformcooperate(true, step));
    setmode(screenwidth, screenheight, mode);
    step = "directxsetup - creating primary surface";
    report(step, platformcreateprimary(&primarysurface, step));
    ddunlosesurface(primarysurface);
}

void makebanks()
{
    shadbank = {0, screenwidth, screenheight};
    backbank = shadbank;
    const char *step = "makebanks - creating shad";
    report(step, platformcreatebank(shadbank.width, shadbank.height, &shadbank.surface, step));
    step = "makebanks - locking shad";
    report(step, platformlock(shadbank.surface, &shadpixels, &shadpitch, step));
    step = "makebanks - creating back";
    report(step, platformcreatebank(backbank.width, backbank.height, &backbank.surface, step));
    step = "makebanks - locking back";
    report(step, platformlock(backbank.surface, &backpixels, &backpitch, step));
    // New banks agree with nothing yet: the first frame presents and copies everything.
    damageall();
}

void releasegraphics()
{
    if (primarysurface)
        platformrelease(primarysurface);
    if (shadbank.surface)
        platformrelease(shadbank.surface);
    if (backbank.surface)
        platformrelease(backbank.surface);
    if (platformhasdisplay())
        platformreleasedisplay();
    primarysurface = shadbank.surface = backbank.surface = 0;
    shadpixels = backpixels = nullptr;
}

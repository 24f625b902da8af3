// Display failures: the result-name table and the report.
#include "gfx/error.h"

#include "platform/platform.h"
#include "util/shutdown.h"

#include <cstdio>

namespace {

// One row of the name table: a result code and the name GraphicsError prints after "DDERR_".
struct ResultName {
    // Matched by exact equality against the whole 32-bit result, so the rows whose codes do not
    // share the common base match only their own values.
    uint32_t code;
    // Points at a string literal, so the pointer resultname returns stays valid for the life of
    // the program.
    const char *name;
};

// The display result codes and their names without the "DDERR_" prefix.
const ResultName resultnames[] = {
    {0x88760000u + 5, "ALREADYINITIALIZED"},
    {0x88760000u + 10, "CANNOTATTACHSURFACE"},
    {0x88760000u + 20, "CANNOTDETACHSURFACE"},
    {0x88760000u + 40, "CURRENTLYNOTAVAIL"},
    {0x88760000u + 55, "EXCEPTION"},
    {0x88760000u + 90, "HEIGHTALIGN"},
    {0x88760000u + 95, "INCOMPATIBLEPRIMARY"},
    {0x88760000u + 100, "INVALIDCAPS"},
    {0x88760000u + 110, "INVALIDCLIPLIST"},
    {0x88760000u + 120, "INVALIDMODE"},
    {0x88760000u + 130, "INVALIDOBJECT"},
    {0x88760000u + 145, "INVALIDPIXELFORMAT"},
    {0x88760000u + 150, "INVALIDRECT"},
    {0x88760000u + 160, "LOCKEDSURFACES"},
    {0x88760000u + 170, "NO3D"},
    {0x88760000u + 180, "NOALPHAHW"},
    {0x88760000u + 181, "NOSTEREOHARDWARE"},
    {0x88760000u + 182, "NOSURFACELEFT"},
    {0x88760000u + 205, "NOCLIPLIST"},
    {0x88760000u + 210, "NOCOLORCONVHW"},
    {0x88760000u + 212, "NOCOOPERATIVELEVELSET"},
    {0x88760000u + 215, "NOCOLORKEY"},
    {0x88760000u + 220, "NOCOLORKEYHW"},
    {0x88760000u + 222, "NODIRECTDRAWSUPPORT"},
    {0x88760000u + 225, "NOEXCLUSIVEMODE"},
    {0x88760000u + 230, "NOFLIPHW"},
    {0x88760000u + 240, "NOGDI"},
    {0x88760000u + 250, "NOMIRRORHW"},
    {0x88760000u + 255, "NOTFOUND"},
    {0x88760000u + 260, "NOOVERLAYHW"},
    {0x88760000u + 270, "OVERLAPPINGRECTS"},
    {0x88760000u + 280, "NORASTEROPHW"},
    {0x88760000u + 290, "NOROTATIONHW"},
    {0x88760000u + 310, "NOSTRETCHHW"},
    {0x88760000u + 316, "NOT4BITCOLOR"},
    {0x88760000u + 317, "NOT4BITCOLORINDEX"},
    {0x88760000u + 320, "NOT8BITCOLOR"},
    {0x88760000u + 330, "NOTEXTUREHW"},
    {0x88760000u + 335, "NOVSYNCHW"},
    {0x88760000u + 340, "NOZBUFFERHW"},
    {0x88760000u + 350, "NOZOVERLAYHW"},
    {0x88760000u + 360, "OUTOFCAPS"},
    {0x88760000u + 380, "OUTOFVIDEOMEMORY"},
    {0x88760000u + 382, "OVERLAYCANTCLIP"},
    {0x88760000u + 384, "OVERLAYCOLORKEYONLYONEACTIVE"},
    {0x88760000u + 387, "PALETTEBUSY"},
    {0x88760000u + 400, "COLORKEYNOTSET"},
    {0x88760000u + 410, "SURFACEALREADYATTACHED"},
    {0x88760000u + 420, "SURFACEALREADYDEPENDENT"},
    {0x88760000u + 430, "SURFACEBUSY"},
    {0x88760000u + 435, "CANTLOCKSURFACE"},
    {0x88760000u + 440, "SURFACEISOBSCURED"},
    {0x88760000u + 450, "SURFACELOST"},
    {0x88760000u + 460, "SURFACENOTATTACHED"},
    {0x88760000u + 470, "TOOBIGHEIGHT"},
    {0x88760000u + 480, "TOOBIGSIZE"},
    {0x88760000u + 490, "TOOBIGWIDTH"},
    {0x88760000u + 510, "UNSUPPORTEDFORMAT"},
    {0x88760000u + 520, "UNSUPPORTEDMASK"},
    {0x88760000u + 521, "INVALIDSTREAM"},
    {0x88760000u + 537, "VERTICALBLANKINPROGRESS"},
    {0x88760000u + 540, "WASSTILLDRAWING"},
    {0x88760000u + 560, "XALIGN"},
    {0x88760000u + 561, "INVALIDDIRECTDRAWGUID"},
    {0x88760000u + 562, "DIRECTDRAWALREADYCREATED"},
    {0x88760000u + 563, "NODIRECTDRAWHW"},
    {0x88760000u + 564, "PRIMARYSURFACEALREADYEXISTS"},
    {0x88760000u + 565, "NOEMULATION"},
    {0x88760000u + 566, "REGIONTOOSMALL"},
    {0x88760000u + 567, "CLIPPERISUSINGHWND"},
    {0x88760000u + 568, "NOCLIPPERATTACHED"},
    {0x88760000u + 569, "NOHWND"},
    {0x88760000u + 570, "HWNDSUBCLASSED"},
    {0x88760000u + 571, "HWNDALREADYSET"},
    {0x88760000u + 572, "NOPALETTEATTACHED"},
    {0x88760000u + 573, "NOPALETTEHW"},
    {0x88760000u + 574, "BLTFASTCANTCLIP"},
    {0x88760000u + 575, "NOBLTHW"},
    {0x88760000u + 576, "NODDROPSHW"},
    {0x88760000u + 577, "OVERLAYNOTVISIBLE"},
    {0x88760000u + 578, "NOOVERLAYDEST"},
    {0x88760000u + 579, "INVALIDPOSITION"},
    {0x88760000u + 580, "NOTAOVERLAYSURFACE"},
    {0x88760000u + 581, "EXCLUSIVEMODEALREADYSET"},
    {0x88760000u + 582, "NOTFLIPPABLE"},
    {0x88760000u + 583, "CANTDUPLICATE"},
    {0x88760000u + 584, "NOTLOCKED"},
    {0x88760000u + 585, "CANTCREATEDC"},
    {0x88760000u + 586, "NODC"},
    {0x88760000u + 587, "WRONGMODE"},
    {0x88760000u + 588, "IMPLICITLYCREATED"},
    {0x88760000u + 589, "NOTPALETTIZED"},
    {0x88760000u + 590, "UNSUPPORTEDMODE"},
    {0x88760000u + 591, "NOMIPMAPHW"},
    {0x88760000u + 592, "INVALIDSURFACETYPE"},
    {0x88760000u + 600, "NOOPTIMIZEHW"},
    {0x88760000u + 601, "NOTLOADED"},
    {0x88760000u + 602, "NOFOCUSWINDOW"},
    {0x88760000u + 620, "DCALREADYCREATED"},
    {0x88760000u + 630, "NONONLOCALVIDMEM"},
    {0x88760000u + 640, "CANTPAGELOCK"},
    {0x88760000u + 660, "CANTPAGEUNLOCK"},
    {0x88760000u + 680, "NOTPAGELOCKED"},
    {0x88760000u + 690, "MOREDATA"},
    {0x88760000u + 691, "EXPIRED"},
    {0x88760000u + 695, "VIDEONOTACTIVE"},
    {0x88760000u + 699, "DEVICEDOESNTOWNSURFACE"},
    {0x80004001u, "UNSUPPORTED"},
    {0x80004005u, "GENERIC"},
    {0x800401F0u, "NOTINITIALIZED"},
    {0x8007000Eu, "OUTOFMEMORY"},
    {0x80070057u, "INVALIDPARAMS"},
};

// Looks a code up by a linear scan of the table, so the first row with an equal code wins.
const char *resultname(uint32_t code)
{
    for (const ResultName &r : resultnames)
        if (r.code == code)
            return r.name;
    // Null tells GraphicsError the code has no name, so it prints the code in hex instead.
    return nullptr;
}

} // namespace

// Result 0 is passed over, so callers can hand in every step's result unchecked; with
// Failure::fatal a nonzero result never comes back to the caller.
void GraphicsError(const char *step, uint32_t result, Failure failure)
{
    if (result == 0)
        return;
    // The one text serves the console, the log and the fatal path; snprintf cuts a step name long
    // enough to pass 511 characters and keeps the buffer terminated.
    char message[512];
    // Example: result 0x88760000 + 450 prints "Directdraw error DDERR_SURFACELOST @ <step>", while
    // 0x1234, which has no row, prints "DirectDraw error 00001234 @ <step>", always eight
    // uppercase hex digits.
    if (const char *name = resultname(result))
        std::snprintf(message, sizeof message, "Directdraw error DDERR_%s @ %s", name, step);
    else
        std::snprintf(message, sizeof message, "DirectDraw error %08X @ %s", result, step);
    // Printed with a blank line before it whether the failure is logged or fatal.
    std::printf("\n%s\n", message);
    // Flushed at once so the text is out before the fatal path ends the process.
    std::fflush(stdout);
    // Only Failure::logged returns; every other value falls through to fatal.
    if (failure == Failure::logged) {
        logerror(message);
        return;
    }
    fatal(message);
}

// Hands the text and platformmessagebox to endfatally, so the shutdown steps finish by showing the
// message through the platform's message box.
void fatal(const char *message) { endfatally(message, platformmessagebox); }

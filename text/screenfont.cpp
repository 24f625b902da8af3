// The screen's base font follows the screen height, so after a switch between full screen and a
// window every text keeps its proportion to the screen.
#include "text/font.h"
#include "text/text.h"

#include "gfx/display.h"

#include <cstdio>
#include <cstring>

namespace {

// The screen height the font called "normal" was made for; 0 before the first.
int32_t normalheight = 0;

FontRecord *fontnamed(const char *name)
{
    for (uint32_t i = 0; i < fontcount(); i++)
        if (std::strcmp(fontat(i)->name, name) == 0)
            return fontat(i);
    return nullptr;
}

void keptname(char *name, size_t size, int32_t height) { std::snprintf(name, size, "normal@%d", height); }

} // namespace

void usescreenfont()
{
    char name[32];
    FontRecord *normal = fontnamed("normal");
    if (normal && normalheight != screenheight) {
        keptname(name, sizeof name, normalheight);
        renamefont(normal, name); // waits under its height for a switch back
        normal = nullptr;
    }
    if (!normal) {
        keptname(name, sizeof name, screenheight);
        if (FontRecord *kept = fontnamed(name)) {
            renamefont(kept, "normal");
        } else {
            char spec[64];
            std::snprintf(spec, sizeof spec, "unitscale:scale=%lg", screenheight / 700.0);
            derivefont(spec, "normal");
        }
        normalheight = screenheight;
    }
    setfont("normal");
}

#include "app/pause.h"

#include "app/help.h"
#include "app/hud.h"
#include "app/presses.h"
#include "app/screenmode.h"
#include "game/game.h"
#include "gfx/display.h"
#include "gfx/draw.h"
#include "gfx/input.h"
#include "gfx/pad.h"
#include "gfx/present.h"
#include "text/text.h"
#include "util/timer.h"

#include <cstring>

namespace {

void centred(int32_t y, const char *text, uint32_t colour)
{
    drawtext((screenwidth - textwidth(text)) / 2, y, 0, text, colour);
}

} // namespace

void drawpausecover(const GameState &s, bool quitting)
{
    // Nothing of the well or the next piece shows through, so a pause cannot be used to plan.
    int32_t coverwidth = imin((s.columns + 2) * s.cellw, screenwidth);
    fillrect(0, 0, coverwidth, screenheight, 0x181828);
    for (int32_t y = s.cellh / 2; y < screenheight; y += s.cellh)
        fillrect(0, y, coverwidth, imax(1, s.cellh / 12), 0x222238);

    const char *title, *hint;
    if (quitting) {
        title = padcount > 0 ? "Escape again to quit, P or Start to go on" : "Escape again to quit, P to go on";
        hint = "Quitting loses this game   \xB7   Q ends it and keeps the result   \xB7   F1 help";
    } else {
        title = padcount > 0 ? "Paused \x97 press P or Start to continue" : "Paused \x97 press P to continue";
        hint = "F1 help   \xB7   F11 window or full screen   \xB7   Q end the game   \xB7   Escape twice quit";
    }
    setfont("normal");
    setfont(":bold:scale=160%");
    int32_t big = fontheight, titlewidth = textwidth(title);
    setfont(":scale=90%");
    int32_t small = fontheight, hintwidth = textwidth(hint);
    int32_t pad = imax(8, screenheight / 50);
    int32_t w = imax(titlewidth, hintwidth) + 2 * pad, h = big + small + 3 * pad;
    int32_t x = (screenwidth - w) / 2, y = (screenheight - h) / 2;
    fillrect(x, y, w, h, 0x000000);
    drawrect(x, y, w - 1, h - 1, quitting ? 0xC04040 : 0x808080);
    setfont(":bold:scale=160%");
    centred(y + pad, title, 0xFFFFFF);
    setfont(":scale=90%");
    centred(y + 2 * pad + big, hint, 0xA0A0A0);
    setfont("normal");
}

PauseEnd pausegame(GameState &s, bool help, bool quitting)
{
    KeyPresses p;
    padgamebegin();
    padgamekeys(gettime()); // Start held from the pause is let go before it counts again
    watchpresses(p);
    for (bool showpage = help;;) {
        if (showpage) {
            showpage = false;
            if (!showhelp())
                return PauseEnd::quit;
            copyback(); // the frame being drawn starts again from the game's background
            watchpresses(p);
        }
        drawpausecover(s, quitting);
        drawscoredisplay(s);
        cclb();
        focuslost = false;
        if (dealwithmessages() != 0)
            return PauseEnd::quit;
        // One Escape only asks; the Escape that opened the pause counts once it is let go.
        if (pressed(p, VK_ESCAPE)) {
            if (quitting)
                return PauseEnd::quit;
            quitting = true;
        }
        padgamekeys(gettime()); // Start goes on as P does, Back held ends the game as Q does
        if (keydown(VK_Q))
            return PauseEnd::endgame;
        bool p1 = pressed(p, VK_P), p2 = pressed(p, VK_PAUSE), click = clicked(p);
        bool f1 = pressed(p, VK_F1), f11 = pressed(p, VK_F11);
        if (p1 || p2 || click)
            return PauseEnd::resume;
        if (f11) {
            switchscreeningame(s);
            watchpresses(p);
        }
        showpage = f1;
    }
}

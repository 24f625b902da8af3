#include "app/hud.h"

#include "game/game.h"
#include "gfx/display.h"
#include "text/text.h"

#include <cstdio>

void drawscoredisplay(const GameState &state)
{
    char text[32];
    setfont(":scale=250%");
    std::snprintf(text, sizeof text, "%u", state.score);
    drawtext(screenwidth - textwidth(text), 0, 0, text, 0xFFFFFF);

    setfont(":scale=200%");
    if (state.smashscore != 0) {
        std::snprintf(text, sizeof text, "+%u", state.smashscore);
        drawtext((int32_t)(0.5 * screenwidth), 2 * fontheight, 0, text, 0x00FF00);
    }
    std::snprintf(text, sizeof text, "%u", state.bestsmash);
    drawtext(screenwidth - textwidth(text), 2 * fontheight, 0, text, 0xFFA000);
    if (state.multiplier > 1) {
        std::snprintf(text, sizeof text, "x%u", state.multiplier);
        drawtext((int32_t)(0.75 * screenwidth), 0, 0, text, 0xFF0000);
    }
}

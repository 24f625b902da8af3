/*
 * Builds the list of texts in the game's heads-up display and draws them. hudtexts measures each
 * text in its own font as it places it, so each HudText carries its final box, and drawing only
 * has to select the font again. Positions come from panelplace, the game's cell sizes and the
 * screen width.
 */
#include "app/hud.h"

#include "game/draw.h"
#include "game/game.h"
#include "gfx/display.h"
#include "text/text.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t labelcolour = 0x909090;

// Resets to "normal" before selecting: score and smash use the game's fonts, and anything else
// uses the label font.
void selectfont(HudText::Font font)
{
    setfont("normal");
    if (font == HudText::score)
        setfont(scorefont);
    else if (font == HudText::smash)
        setfont(smashfont);
    else
        setlabelfont();
}

// Adds text in font with its top-left at (x, y), or its top-right when right is true.
void add(std::vector<HudText> &out, HudText::Font font, int32_t x, int32_t y, bool right, uint32_t colour,
         const char *text)
{
    HudText t{};
    // Text longer than 31 characters is cut to fit the fixed buffer.
    std::snprintf(t.text, sizeof t.text, "%s", text);
    selectfont(font);
    t.width = textwidth(t.text);
    t.height = fontheight;
    // Right-aligned texts extend left from x by their measured width.
    t.x = right ? x - t.width : x;
    t.y = y;
    t.font = font;
    t.colour = colour;
    out.push_back(t);
}

} // namespace

std::vector<HudText> hudtexts(const GameState &state)
{
    std::vector<HudText> out;
    const PanelPlace panels = panelplace(state);
    // Line heights are measured up front: the smash rows start two smash lines down, and each
    // label sits one line below its number.
    selectfont(HudText::score);
    const int32_t scoreline = fontheight;
    selectfont(HudText::smash);
    const int32_t smashtop = 2 * fontheight, smashline = fontheight;
    selectfont(HudText::label);
    const int32_t labelline = fontheight;

    char number[16];
    std::snprintf(number, sizeof number, "%u", state.score);
    add(out, HudText::score, screenwidth, 0, true, 0xFFFFFF, number);
    // The score's left edge is kept so that the multiplier can stay clear of a wide score.
    const int32_t scoreleft = out.back().x;
    add(out, HudText::label, screenwidth, scoreline, true, labelcolour, "Score");
    // The current smash is formatted before the test; its number appears only when nonzero, but
    // its label is always added.
    std::snprintf(number, sizeof number, "+%u", state.smashscore);
    if (state.smashscore != 0)
        add(out, HudText::smash, panels.left, smashtop, false, 0x00FF00, number);
    add(out, HudText::label, panels.left, smashtop + smashline, false, labelcolour, "This smash");
    std::snprintf(number, sizeof number, "%u", state.bestsmash);
    add(out, HudText::smash, screenwidth, smashtop, true, 0xFFA000, number);
    add(out, HudText::label, screenwidth, smashtop + smashline, true, labelcolour, "Best smash");
    // The multiplier over the best-smash panel, moved left where a long score reaches it.
    std::snprintf(number, sizeof number, "x%u", state.multiplier);
    if (state.multiplier > 1) {
        selectfont(HudText::smash);
        // The multiplier goes at panels.middle unless that comes within half a line of the score.
        // With the score starting at 1100, a 40-pixel line and "x5" 50 wide, the limit is 1100 -
        // 20 - 50 = 1030.
        int32_t x = std::min(panels.middle, scoreleft - fontheight / 2 - textwidth(number));
        add(out, HudText::smash, x, 0, false, 0xFF0000, number);
    }
    // Over the next piece's top gem (drawn in rows rows - 6 to rows - 4), a quarter line clear of it.
    add(out, HudText::label, (state.columns + 1) * state.cellw, celly(state, state.rows - 4) - labelline - labelline / 4,
        false, labelcolour, "Next");
    setfont("normal");
    return out;
}

void drawscoredisplay(const GameState &state)
{
    // hudtexts leaves "normal" selected, so each text selects its font again before drawing.
    for (const HudText &t : hudtexts(state)) {
        selectfont(t.font);
        drawtext(t.x, t.y, 0, t.text, t.colour);
    }
    setfont("normal");
}

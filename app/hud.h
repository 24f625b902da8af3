// The heads-up display: the running score, smash, best smash and multiplier over the game, and the
// labels that say what they are.
#pragma once
#include <cstdint>
#include <vector>

struct GameState;

// One text of the display: its box (the pen's width, the font's line height) with its top-left at
// (x, y), the font it is drawn in and its colour.
struct HudText {
    enum Font { score, smash, label };
    char text[32];
    int32_t x, y, width, height;
    Font font;
    uint32_t colour;
};

// The display's texts for a game state: the score at the top right with "Score" under it; the best
// smash two smash lines down at the right edge with "Best smash" under it; the current smash (while
// there is one) over the current-smash panel with "This smash" under it; the multiplier (above 1)
// over the best-smash panel; "Next" over the next piece. They stand where game/draw.h's panelplace
// leaves room for them. Selects the fonts as it measures; leaves "normal" current.
std::vector<HudText> hudtexts(const GameState &state);
// Draws them over the frame.
void drawscoredisplay(const GameState &state);

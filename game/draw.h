// Drawing the game: board cells, the piece, falling gems, the next piece, bursts and the smash panels,
// from a game state and the events of its step. Everything draws into the current target (shadpixels);
// the ...back routines draw into the background bank between two swapbanks. With no screen or no tile
// set the routines draw nothing.
#pragma once
#include "gfx/draw.h"
#include "rules/rules.h"

// Draws what a step reports, in its order: the piece, cells taking values into the background, falling
// gems, cleared cells, the smash panels; then the next piece and the running bursts.
void drawstep(const GameState &s, const GameEvents &events);

// Screen position of the top-left of cell (c, r): (c * cellw, screenheight - (r + 1) * cellh).
int32_t cellx(const GameState &s, int32_t c);
int32_t celly(const GameState &s, int32_t r);

// The tile of cell (c, r)'s current value at its position, into the current target.
void drawcell(const GameState &s, int32_t c, int32_t r);
// The same into the background bank.
void drawcellback(const GameState &s, int32_t c, int32_t r);
// The same into the background and then into the frame being drawn (a cleared cell).
void drawcellboth(const GameState &s, int32_t c, int32_t r);
// Every cell, columns from the last down, rows from the top down, into the current target.
void drawboard(const GameState &s);
// The piece in play with its pixel offset.
void drawpiece(const GameState &s);
// A falling gem at its fractional row.
void drawfallinggem(const GameState &s, const FallingGem &g);
// The next piece, one empty column right of the well, in rows rows - 6 to rows - 4.
void drawnextpiece(const GameState &s);
// Every cell whose burst is running, flying apart and lightening the frame (the step ends them:
// endbursts).
void drawbursts(const GameState &s);
// The current-smash panel, and the best-smash panel, into the background bank.
void drawcurrentpanel(const GameState &s);
void drawbestpanel(const GameState &s);

// The numbers over the game screen (app/hud.cpp): the score in scorefont at the top right, the
// current and best smash in smashfont two of its lines down, each with a label in the label font
// under it; the fonts are relative to the screen font.
constexpr const char *scorefont = ":scale=250%", *smashfont = ":scale=200%";
// Selects the font of those labels and of "Next": the screen font, never smaller than readable.
void setlabelfont();
// Where the two panels stand: the current-smash panel from left to middle, the best-smash panel
// from middle to 5 pixels short of the right edge, both from top to 5 pixels above the bottom edge;
// a cell clear of the next piece, and below the numbers and their labels. The current smash's number
// is drawn at left, the multiplier at middle.
struct PanelPlace {
    int32_t left, middle, top;
};
PanelPlace panelplace(const GameState &s);

// Select the fonts of the smash list: its points and multipliers (71 % of the screen font, never
// smaller than readable) and its total (the screen font, likewise).
void setpanelfont();
void setpaneltotalfont();
// One panel: black, grey outline, the smash list inside a 5-pixel margin.
void drawsmashpanel(Array smashes, int32_t unit, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The events of a smash as small shapes and points, a line per pass, and the total when it fits.
void drawsmashlist(Array smashes, int32_t unit, int32_t left, int32_t top, int32_t right, int32_t bottom);
// A tile scaled to width x height pixels, nearest pixel, nothing transparent, clipped to the screen.
void drawscaledtile(int32_t x, int32_t y, const Tile *tile, int32_t width, int32_t height);

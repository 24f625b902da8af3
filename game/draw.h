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

// One panel: black, grey outline, the smash list inside a 5-pixel margin.
void drawsmashpanel(Array smashes, int32_t unit, int32_t left, int32_t top, int32_t right, int32_t bottom);
// The events of a smash as small shapes and points, a line per pass, and the total when it fits.
void drawsmashlist(Array smashes, int32_t unit, int32_t left, int32_t top, int32_t right, int32_t bottom);
// A tile scaled to width x height pixels, nearest pixel, nothing transparent, clipped to the screen.
void drawscaledtile(int32_t x, int32_t y, const Tile *tile, int32_t width, int32_t height);

// A smash as a picture: a strip of frames, one per pass, each the well as it stood before the pass
// with the gems about to burst outlined (its rows that hold gems and one row of air above them), and under it the smash panel as the game shows it after
// that pass (the events so far, the multipliers and the running total).
#pragma once
#include "rules/smashreplay.h"

#include <cstdint>
#include <vector>

// Where things lie in one frame, in pixels from the frame's top-left corner.
struct StripFrame {
    int32_t cell;             // cell size
    int32_t margin;           // around the well and the panel
    int32_t width;            // of a frame; frames stand side by side
    int32_t welltop;          // the well's top; its left is margin
    int32_t paneltop;         // the panel's top, below the whole well (higher by the rows a strip leaves out)
    int32_t bankheight;       // drawing-target height a frame needs (room for a panel as tall as the well)
    int32_t unit;             // small-gem size in the panel
};

struct SmashStrip {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;  // rows from the top, 3 bytes per pixel: red, green, blue
};

// Frames beyond this many passes are left out of a strip.
constexpr int32_t stripmaxframes = 64;
// Outline of a gem about to burst.
constexpr uint32_t burstoutline = 0xFFFFFF;

// The frame geometry for a well of columns x rows at a cell size, with the fonts the game uses for a
// screen as tall as a 25-row well of such cells ("normal" must exist).
StripFrame stripframe(int32_t columns, int32_t rows, int32_t cell);
// Draws the frames of a smash one at a time into the current target (at least frame width x
// bankheight, else an empty strip comes back) and gathers them. A replay that agrees gives one frame
// per pass; one that does not gives a single frame of the logged board and all logged events.
// Uses the current tile set, which must have the cell size.
SmashStrip drawstrip(const SmashRecord &record, const SmashReplay &replay, int32_t cell);

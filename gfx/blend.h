// Screen blending: text only ever lightens what lies beneath it.
#pragma once
#include <cstdint>

// Screen-blends value (0x00RRGGBB) into pixel (x, y) of shad; no clipping and no damage recorded
// (callers record it). Set by setblendroutines.
extern void (*screenpixel)(int32_t x, int32_t y, uint32_t value);
// screenpixel when value != 0 and (x, y) is on the screen.
void screenplot(int32_t x, int32_t y, uint32_t value);
// Blends a glyph image (Tile layout), tinted by colour, with its top-left at (x, y).
void blitglyph(int32_t x, int32_t y, const unsigned char *glyph, uint32_t colour);
// Chooses screenpixel for the current colourmode.
void setblendroutines();

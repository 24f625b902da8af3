// Drawing routines: everything writes into shadpixels/shadpitch, clipped to the screen.
#pragma once
#include <cstdint>

// A tile or glyph image: width byte, height byte, then width * height pixels of blue, green, red,
// rows from the top. The colour 0x123456 is transparent.
using Tile = unsigned char;

// The routines whose inner loop depends on the pixel format, chosen once by setdrawtable.
struct DrawTable {
    void (*drawtile)(int32_t x, int32_t y, const Tile *tile);
    void (*fillrect)(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
    void (*drawrect)(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
};
extern DrawTable drawtable;

// Fills the table for the current colourmode; display setup calls it.
void setdrawtable();

// Copies a tile with its top-left at (x, y), skipping transparent pixels.
inline void drawtile(int32_t x, int32_t y, const Tile *tile) { drawtable.drawtile(x, y, tile); }
// Fills columns x..x+w-1, rows y..y+h-1.
inline void fillrect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) { drawtable.fillrect(x, y, w, h, colour); }
// The outline between corners (x, y) and (x + w, y + h), both inclusive.
inline void drawrect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) { drawtable.drawrect(x, y, w, h, colour); }

// A solid line between two points in pixel units.
void drawline(float x0, float y0, float x1, float y1, uint32_t colour);
// The same line, each pixel screen-blended instead of overwritten.
void screenline(float x0, float y0, float x1, float y1, uint32_t colour);
// The mouse pointer at (mousex, mousey): 5 pixels on a screen 700 high, larger on taller screens.
void drawpointer();

int32_t imin(int32_t a, int32_t b);
int32_t imax(int32_t a, int32_t b);
double dmin(double a, double b);
double sq(double a);
int32_t nonneg(int32_t a);

// The screen globals every drawing routine writes through: the mode's size and the two banks.
#pragma once
#include <cstdint>

// Size of the display mode and of both banks, in pixels.
extern int32_t screenwidth, screenheight;
// Bytes per pixel of the display and banks: 3 (24-bit) or 4 (32-bit).
extern int32_t colourmode;
// The current drawing target (the shad slot) and the background (the back slot): top-left pixel and
// bytes per row. Pixel (x, y) starts at pixels + y * pitch + x * colourmode; bytes blue, green, red.
extern unsigned char *shadpixels, *backpixels;
extern int32_t shadpitch, backpitch;

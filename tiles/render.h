// The tile renderer: shaded gem domes and wall blocks, lit by the sky-sphere picture.
#pragma once
#include "gfx/draw.h"
#include "tiles/image.h"

#include <cstdint>

// Draw the gems with black-and-white patterns instead of colours. Toggled by the title screen.
extern bool colourblind;

// The sky colour the gems reflect when no usable sky picture is loaded (0xRRGGBB).
constexpr uint32_t missingskycolour = 0x8CA0BE;

// A new width x height tile (1 to 255 each), owned by the caller (free with delete[]). The body colour
// components are 0 to 1; variant % 100 is the shape (0 gem, 1 wall), variant / 100 the gem's detail
// level 0 to 7, which picks its surface noise and colourblind pattern. Draws random numbers for the noise.
Tile *rendertile(int32_t width, int32_t height, float red, float green, float blue, int32_t variant);
// The picture's colour at a fractional position (0 = centre of the first column or row): bilinear
// 0xRRGGBB for 3 and 4 bytes per pixel (their first three bytes), the nearest stored palette index for
// 1 byte per pixel, -1 outside the picture, -2 for any other depth.
int32_t sampleimage(Image image, float x, float y);
// One stored pixel: the byte for 1 byte per pixel, the three bytes as a little-endian value for 3;
// -1 outside the picture, -2 for any other depth.
int32_t imagepixel(Image image, int32_t x, int32_t y);

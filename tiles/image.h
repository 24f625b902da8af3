// Pictures read from bitmap files, and the sky-sphere picture the gems reflect.
#pragma once
#include <cstdint>

// A picture: rows from the top, no padding, each pixel's bytes in file order (blue, green, red...).
// All fields 0 or null is the empty image, standing for a missing picture.
struct Image {
    uint32_t width;
    uint32_t height;
    uint8_t bytesperpixel;  // 1 to 4; 0 in the empty image
    unsigned char *pixels;  // width * height * bytesperpixel bytes, owned
    unsigned char *palette; // 1 byte per pixel only: 256 entries of blue, green, red, reserved; else null
};

// The environment picture, loaded once at start-up from skysphere.bmp; empty until then, never freed.
extern Image skysphere;

// A new image with an uninitialised pixel block and no palette; the empty image when memory runs out.
Image newimage(uint32_t width, uint32_t height, uint8_t bytesperpixel);
// The picture in an uncompressed bitmap file of 8, 16, 24 or 32 bits per pixel, or the empty image
// when the file cannot be opened or used. Damaged files never read outside the file or the image;
// rows the file lacks are zero, but a header asking for far more pixels than the file holds is refused.
Image loadbmp(const char *filename);
// Frees the pixels and palette and empties the image.
void freeimage(Image *image);

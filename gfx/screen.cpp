/*
 * Storage for the screen globals; colourmode starts at 4 bytes per pixel.
 */
#include "gfx/screen.h"

int32_t screenwidth, screenheight;
int32_t colourmode = 4;
unsigned char *shadpixels, *backpixels;
int32_t shadpitch, backpitch;

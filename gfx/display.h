// The screen: display mode, the two memory banks and the globals every drawing routine writes through.
#pragma once
#include "gfx/screen.h"

#include <cstdint>


// Opens everything: window, largest mode, primary surface, both banks, draw table; blanks the screen.
// The game calls it once with (appinstance, 0, 0, "Tessary", 3, true). A width and height other than
// 0 use that mode instead of choosing one; both banks are always made (cclb needs them).
void initgraphics(void *instance, int32_t width, int32_t height, const char *title, int32_t mode, bool twobanks);
// Finds and sets the largest display mode; writes its size to w and h (either may be null).
void choosemode(int32_t *w, int32_t *h, int32_t mode);
// Sets w x h at 24 bits, else 32; sets colourmode. 1 on success, 0 on failure.
int setmode(int32_t w, int32_t h, int32_t mode);
// Display object, cooperative level, display mode, primary surface. Also rebuilds after minimising.
void directxsetup(int32_t mode);
// Creates and locks both banks.
void makebanks();
// Releases every display object (the fatal path).
void releasegraphics();

// Inside the graphics layer: the two bank slots and the primary surface behind the screen globals.
#pragma once
#include <cstdint>

// A bank slot: its surface (0 = absent) and the size it was made with. The pixel pointer and pitch
// of each slot are the globals shadpixels/shadpitch and backpixels/backpitch.
struct BankSlot {
    int32_t surface;
    int32_t width, height;
};
extern BankSlot shadbank, backbank;
// The visible surface (0 = absent).
extern int32_t primarysurface;

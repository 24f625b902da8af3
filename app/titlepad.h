// The gamepad on the title and high-score screen: arcade-style name entry and browsing, beside the
// keyboard and mouse.
#pragma once
#include "gfx/pad.h"

#include <cstdint>

// The character up (step 1) or down (step -1) goes to from c: A-Z, a-z, 0-9, space, the other
// printable ASCII, then the Latin-1 letters the current font draws, round in a ring. From 0 (the
// empty place after the name) up gives 'A' and down 'Z'.
int32_t padletter(int32_t c, int32_t step);

// What the pad asks of the screen in one frame of browsing.
struct PadBrowse {
    bool start;       // A: start the next game
    bool colourblind; // Y: toggle the colourblind mode
    int32_t scroll;   // rows to scroll, up negative
};

// The pad's state on one showing of the screen.
struct TitlePad {
    uint32_t stale;         // buttons held since the screen opened, not yet let go
    uint32_t prev;          // buttons and directions down in the previous frame
    int32_t cursor;         // the pad's place in the name (its length: after the name)
    PadRepeat up, down;     // up and down, held
};

// At the screen's opening, with the name being entered (null when there is none): buttons held then
// (A from a drop) count only once released.
void padopenscreen(TitlePad *pad, const char *name);
// Name entry in name (room for maxnamelength characters), one frame at time now: up and down change
// the letter at the cursor (adding one at the end), right moves on, left goes back, B rubs out; true
// when A finishes the name.
bool padnameentry(TitlePad *pad, char *name, double now);
// Browsing, one frame at time now.
PadBrowse padbrowse(TitlePad *pad, double now);

// The message pump every screen loop runs once per frame, over the input state in gfx/keys.h.
#pragma once
#include "gfx/keys.h"

#include <cstdint>

// The window procedure: typed characters into typedtext, mouse messages into the mouse state, wheel
// turns into mousewheel, pad messages into the pad state (gfx/pad.h).
intptr_t windowproc(void *window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Refreshes keys and the pad buttons, dispatches pending messages (typed text, mouse), minimises on a system key or
// Ctrl+Escape and holds the caller while minimised. The Escape of a Ctrl+Escape reads as up until
// it is released, even when Ctrl is let go first. Returns 1 when the program must end, else 0.
int dealwithmessages();

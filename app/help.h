// The help page: the keys, the eight gems and what their squares do, how play scores, and where the
// game keeps its files.
#pragma once

// Draws the page over the whole frame being drawn, with the current tile set's gems.
void drawhelp();
// Shows the page until a key or mouse button goes down, then waits for every key to be let go.
// The frame being drawn is left cleared to black. False when the message pump reports the end.
bool showhelp();

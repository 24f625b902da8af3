// Inside the real window on SDL2, for its tests and benchmarks, without naming any SDL type.
#pragma once
#include <cstdint>

// The virtual-key codes set while the key SDL calls keyname is down (e.g. "Left Ctrl" sets 0x11
// and 0xA2): writes up to 3 codes and returns how many (0 for a key the game has no code for).
int32_t platformvirtualkeys(const char *keyname, int32_t codes[3]);
// The typed byte a key press gives besides its text input (Backspace 8, Enter 13), or -1.
int32_t platformkeychar(const char *keyname);
// Which way the real window shows frames: "surface", "renderer" or "" before the first primary.
const char *platformpresentpath();
// Fixes the way for the next primary surface ("surface", "renderer"; "" measures again). Call it
// while no primary surface exists.
void platformusepresentpath(const char *path);
// Turns the pacing to the display's refresh off (false) or on, so a benchmark sees the bare cost.
void platformpacing(bool on);

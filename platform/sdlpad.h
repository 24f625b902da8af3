// Gamepads on SDL's game-controller interface, for the real window's backend only.
#pragma once
#include "platform/platform.h"

#include <SDL.h>

#include <deque>

// Starts the game-controller subsystem once video runs: SDL's own mappings, SDL_GAMECONTROLLERCONFIG,
// then gamecontrollerdb.txt in the current (the game's data) folder when there is one. Pads already
// connected arrive as events. Without it the game simply has no pads.
void startgamepads();
// Turns a controller event into pad messages on queue; false for an event that is not a pad's.
bool gamepadevent(const SDL_Event &event, std::deque<PlatformMessage> &queue);
// Runs once per keyboard read: the test pad's new commands, when TESSARY_TEST_PAD names a file.
void pollgamepads();

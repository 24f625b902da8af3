// Pausing a game: the cover over the well and the wait to go on.
#pragma once

struct GameState;

enum class PauseEnd { resume, endgame, quit };

// Draws the cover over the well and the next piece and "Paused" in the middle of the frame being
// drawn; with quitting set, "Escape again to quit, P to go on" instead.
void drawpausecover(const GameState &state, bool quitting = false);
// Runs paused frames (the game does not step) until P, Pause or a mouse button goes down (resume), Q
// is down (end the game, as in play), Escape goes down a second time (quit: the first, or the one
// that opened the pause when quitting is set, only asks) or the pump reports the end (quit). F1
// shows the help page, F11 switches between full screen and a window. With help set it starts on the
// help page. On return the frame being drawn is the game's background again.
PauseEnd pausegame(GameState &state, bool help, bool quitting = false);

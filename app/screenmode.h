// Full screen or a window: the choice made at start-up, and F11's switch between the two.
#pragma once
#include <cstdint>

struct GameState;
struct Options;

// Settles full screen or window from the options, then the settings (full screen in the largest mode
// when neither says), and tells the platform. Options are remembered in the settings. Writes the size
// initgraphics is to open: the window's, or 0 x 0 for the largest mode.
void choosescreen(const Options &options, int32_t *width, int32_t *height);
// True while the game plays in a window.
bool inwindow();
// Switches between full screen and the window: the display and both banks are made again at the new
// size (both banks blank), the screen font follows the height, and the choice is remembered.
void switchscreen();
// The same during a game: afterwards the cells, tiles, board and panels are laid out for the new size.
void switchscreeningame(GameState &state);

// The program's spine: start-up, then games for ever, each followed by the high-score screen.
#pragma once
#include <string>
#include <vector>

// The Windows-style entry: stores the instance and runs the game with the program's arguments
// (without the program name); returns 0.
int winmain(void *instance, void *previous, const std::vector<std::string> &arguments, int show);
// Runs the game; returns only when the player presses Escape in a game or the pump reports the end.
void gamemain(const std::vector<std::string> &arguments);

// The program's spine: start-up, then games for ever, each followed by the high-score screen.
#pragma once
#include <string>
#include <vector>

// The Windows-style entry: stores the instance and runs the game with the program's arguments
// (without the program name); returns the status the process ends with.
int winmain(void *instance, void *previous, const std::vector<std::string> &arguments, int show);
// Runs the game: answers --help and --version, watches a --replay, or plays games until the player
// leaves. Returns the process's exit status: 0 when the player leaves (Q or Escape on the title
// screen, a game abandoned with Escape or the quit message), 1 when the message pump reports the end
// on the title screen, 2 for a refused command line, replaymain's status for --replay.
int gamemain(const std::vector<std::string> &arguments);

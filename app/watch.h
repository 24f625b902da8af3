// Watching replays: a recorded game shown in the window as it was played, frame for frame.
#pragma once
#include "app/options.h"
#include "game/replay.h"
#include "scores/hiscores.h"

#include <string>

// Shows the replay, one recorded step per frame and four while Space is held, until it ends or
// Escape is pressed (and released). False when the message pump says the program must end.
bool watchreplay(const Replay &replay);
// What a click on a table row does: watches the row's kept replay. False when the program must end.
bool watchtablereplay(const HighScoreEntry &row);
// tessary --replay FILE: reads the file (before start-up changes the folder), opens the display as
// the game does and watches it. The process's exit status: 0, or 1 when the file is no replay.
int replaymain(const std::string &path, const Options &options);

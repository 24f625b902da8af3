// Replays on the desktop: the recorder fed from scripted steps, and a replay watched, drawn as the
// game draws it.
#pragma once
#include "game/game.h"
#include "rules/replay.h"

// Appends the step just run by gamestep (game/game.h) with the keys it read.
void recordstep(ReplayRecorder &recorder, double dt, double frame);

// Plays the replay again on this thread. Without drawing it is replaygame of the rules. With drawing
// it makes the tile set (again whenever the cell size changes) and draws the board and every step as
// the game does, and calls afterstep after every step (false stops the re-play); the run's generator
// is left as it was.
ReplayOutcome replaygame(const Replay &replay, bool draw,
                         const std::function<bool(const GameState &)> &afterstep = nullptr);

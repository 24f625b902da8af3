// One game, from a new board to its result.
#pragma once
#include "scores/hiscores.h"

// Plays one game from newgame to its end. Returns false when the program must end at once (Escape
// or the quit message: nothing is recorded); otherwise fills result with the game's score, best
// smash, time and date (the name field is left as it is) and keeps the game's replay.
bool playgame(HighScoreEntry *result);
// Writes the current local date and time, "yyyy-MMM-dd HH:mm", into a result's 20-byte date field.
void stampresult(HighScoreEntry *result);

// The moment a game ends by topping out: the final board stays, with the result drawn over it.
#pragma once
#include "scores/hiscores.h"

#include <cstdint>

struct GameState;

// The place the result takes when offered to the table: 1..50, or 0 when it does not enter.
int32_t resultrank(const HighScoreEntry &result, const HighScoreEntry *table);
// Draws "Game over", the score, the best smash and the rank (0: "not in the top 50") in the middle of
// the frame being drawn.
void drawgameover(const HighScoreEntry &result, int32_t rank);
// Shows the final board with the banner, ranked against the table in the working folder, for two
// seconds, or until a key or mouse button goes down after the first half second (one held from the
// game does not count); then waits for every key to be let go. False when the program must end
// (Escape, or the message pump reports the end).
bool gameover(const GameState &state, const HighScoreEntry &result);

// The heads-up display: the running score, smash, best smash and multiplier over the game.
#pragma once

struct GameState;

// Draws the score, current smash, best smash and multiplier over the frame.
void drawscoredisplay(const GameState &state);

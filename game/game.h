// The game as the desktop plays it: the rules' step with the keys read from the keyboard, and what the
// step reports drawn, played and written to smash.log.
#pragma once
#include "rules/rules.h"

// A new game of columns x rows cells, cells screenheight / rows pixels square, its generator seeded
// from the run's generator as it stands.
GameState newgame(int32_t columns, int32_t rows);

// The step's keys: keyrepeat of Left, Right, Up and Down in that order, and Enter held.
uint8_t readstepkeys();
// True when the virtual key fires in this step: at the press, 0.19 s later, then every 0.04 s while held.
bool keyrepeat(int key);

// One frame of the game being played: reads the keys when the step reads them (into *keys, else 0),
// runs the step and shows what it reports (drawing, sounds, the smash.log record). True when the game
// is over. events is the caller's, kept between frames so that it does not allocate.
bool playstep(GameState &state, double dt, GameEvents &events, uint8_t *keys);
// Plays the sounds of one step's events.
void playstepsounds(const GameState &state, const GameEvents &events);
// Carries out one step's events: draws the step (see drawstep), plays its sounds, and appends a
// completed smash's record to smash.log.
void showstep(const GameState &state, const GameEvents &events);

// playstep for scripted games (tests and benchmarks): the game draws its pieces from the run's
// generator, which goes on from where the game left it, as though the game had no generator of its
// own; the keys read are kept for recordstep (game/replay.h).
bool gamestep(GameState &state, double dt);

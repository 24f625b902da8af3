// One game: the well and its gems, the piece in play, the score counters, and the step that advances it.
#pragma once
#include "util/array.h"

#include <cstddef>
#include <cstdint>

// A gem in free fall after a clear; y is its row position in rows from the bottom, fractional.
struct FallingGem {
    uint8_t value;    // colour 1..8
    int32_t column;
    float y;
    float velocity;   // rows per second, negative while falling
};

// One scoring event of a smash. Written to smash.log byte for byte, so the layout is fixed.
struct SmashEvent {
    uint8_t value;       // gem colour 1..8
    uint8_t unused[3];   // always written as zeros
    int32_t kind;        // 1..4: run in that direction; 5: a 2 x 2 square
    int32_t length;      // run length in cells; 0 for a square
    int32_t chain;       // the match pass that found it (1 = first after the landing)
    uint32_t multiplier; // multiplier when it was scored
    uint32_t points;     // points it added to the score
};
static_assert(sizeof(SmashEvent) == 24, "SmashEvent is a 24-byte file record");
static_assert(offsetof(SmashEvent, value) == 0 && offsetof(SmashEvent, kind) == 4 &&
                  offsetof(SmashEvent, length) == 8 && offsetof(SmashEvent, chain) == 12 &&
                  offsetof(SmashEvent, multiplier) == 16 && offsetof(SmashEvent, points) == 20,
              "SmashEvent field offsets are part of smash.log");

// Everything about one game. Grids are stored column by column: grid[column][row], row 0 at the bottom.
// Walls (column 0, column columns - 1, row 0) hold 9 for the whole game. Copies share the grids.
struct GameState {
    int32_t columns, rows;     // walls and floor included
    int32_t cellw, cellh;      // pixels per cell
    uint8_t **colour;          // 0 empty, 1..8 gem colours, 9 wall
    uint8_t **snapshot;        // colour as it was when the last piece landed
    uint8_t **cleared;         // value a cell held when it was last cleared (drawn by its burst)
    uint32_t **runbits;        // during a match pass: byte d - 1 = length of the run through it in direction d
    double **marktime;         // game time at which the cell was marked; 0.0 = not marked / burst over
    Array falling;             // FallingGem
    Array smashes;             // SmashEvent of the latest smash that scored
    uint32_t score;
    uint32_t landingscore;     // score when the last piece landed
    uint32_t smashscore;       // score - landingscore
    uint32_t bestsmash;
    uint32_t multiplier;
    int32_t piecex, piecey;    // piecey < 0 while no piece is in play (the board resolves)
    int32_t pieceoffset;       // pixels above its row the piece is drawn
    uint8_t piece[3];          // bottom gem first
    uint8_t next[3];           // bottom gem first
    int32_t chain;             // match passes since the last landing
    double nextfall;           // game time of the piece's next pixel of descent
    uint8_t droparmed;         // the drop key has been up since the piece appeared
    uint8_t dropheard;         // the fast drop of this press of the drop key has sounded
    uint8_t keepmultiplier;    // a square of colour 1 scored since the last spawn
    double time;               // game time: the sum of the steps' elapsed times
    double dt;                 // elapsed time of the current step
};

// A new game of columns x rows cells (12 x 25 in play), cells screenheight / rows pixels square.
GameState newgame(int32_t columns, int32_t rows);
// Releases every grid and both arrays; the state must not be used afterwards.
void freegame(GameState state);

// Advances the game by one frame of dt seconds: moves or lands the piece, or resolves the board and
// spawns the next piece; draws what changed. True when the game is over.
bool gamestep(GameState &state, double dt);
// True when the virtual key fires in this step: at the press, 0.19 s later, then every 0.04 s while held.
bool keyrepeat(int key);
// One match pass: marks runs and squares with the current time, scores them and records the events.
void matchpass(GameState &state);
// Gravity for one resolution step: detaches the lowest gem over each gap and moves the falling gems,
// writing back those that land. Nothing is falling afterwards once the board has settled.
void dropgems(GameState &state);
// The clear pass: empties every cell marked at the current time (walls stay), keeping its value for
// the burst. True when any cell was cleared.
bool clearmarked(GameState &state);

// Base value of a gem colour 1..8 (0 for anything else).
uint32_t gembase(int value);
// Length factor of a run of length L: 10^((L - 3) / 2), times 4 when L is even; wraps at 32 bits.
uint32_t lengthfactor(int32_t length);
// Column and row step of run direction 1..4.
void directionstep(int32_t direction, int32_t *dc, int32_t *dr);

// Creating and releasing a game, and the cell size.
#include "rules/rules.h"

#include <cstdlib>

GameState newgame(int32_t columns, int32_t rows, int32_t cell, uint32_t seed)
{
    // Zero-initialising covers the fields not set below.
    GameState s{};
    s.columns = columns;
    s.rows = rows;
    s.cellw = s.cellh = cell;
    s.random = seed;

    // Every grid is an array of column pointers, each column rows cells tall, so cells are
    // addressed [column][row] with row 0 the floor.
    s.colour = (uint8_t **)std::malloc(sizeof(uint8_t *) * columns);
    s.snapshot = (uint8_t **)std::malloc(sizeof(uint8_t *) * columns);
    s.cleared = (uint8_t **)std::malloc(sizeof(uint8_t *) * columns);
    s.runbits = (uint32_t **)std::malloc(sizeof(uint32_t *) * columns);
    s.marktime = (double **)std::malloc(sizeof(double *) * columns);
    arrayinit(&s.falling, sizeof(FallingGem));
    for (int32_t c = columns - 1; c >= 0; c--) {
        s.colour[c] = (uint8_t *)std::malloc(rows);
        s.snapshot[c] = (uint8_t *)std::malloc(rows);
        s.cleared[c] = (uint8_t *)std::malloc(rows);
        s.runbits[c] = (uint32_t *)std::malloc(sizeof(uint32_t) * rows);
        s.marktime[c] = (double *)std::malloc(sizeof(double) * rows);
    }

    s.score = s.landingscore = s.smashscore = s.bestsmash = 0;
    s.multiplier = 1;
    arrayinit(&s.smashes, sizeof(SmashEvent));

    for (int32_t c = columns - 1; c >= 0; c--)
        for (int32_t r = rows - 1; r >= 0; r--) {
            // 9 marks the wall and floor cells, the first and last columns and row 0; every other
            // cell starts empty.
            uint8_t v = (c == 0 || c == columns - 1 || r == 0) ? 9 : 0;
            s.colour[c][r] = s.snapshot[c][r] = v;
            s.cleared[c][r] = 0;
            s.runbits[c][r] = 0;
            s.marktime[c][r] = 0.0;
        }

    // piecey -1 means no piece in play, so gamestep starts in the resolution phase.
    s.piecex = s.piecey = s.pieceoffset = -1;
    // next starts empty, so the first spawnpiece hands piecephase an all-zero piece that it throws
    // away; the second spawn brings the first real piece.
    s.next[0] = s.next[1] = s.next[2] = 0;
    s.chain = 0;
    s.nextfall = 0.0;
    s.droparmed = 1;
    s.keepmultiplier = 0;
    s.time = 0.0;
    return s;
}

// Takes the state by value; the caller's copy points at the memory freed here and must not be used
// afterwards.
void freegame(GameState s)
{
    for (int32_t c = s.columns - 1; c >= 0; c--) {
        std::free(s.colour[c]);
        std::free(s.snapshot[c]);
        std::free(s.cleared[c]);
        std::free(s.runbits[c]);
        std::free(s.marktime[c]);
    }
    std::free(s.colour);
    std::free(s.snapshot);
    std::free(s.cleared);
    std::free(s.runbits);
    std::free(s.marktime);
    arrayfree(s.falling);
    arrayfree(s.smashes);
}

void setcellsize(GameState &s, int32_t cell)
{
    int32_t old = s.cellh;
    s.cellw = s.cellh = cell;
    // The offset within the cell keeps its proportion: at 24 pixels an offset of 23 becomes 46 at
    // 48; the 64-bit product cannot overflow.
    if (old > 0)
        s.pieceoffset = int32_t(int64_t(s.pieceoffset) * cell / old);
}

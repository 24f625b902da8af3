// The game step: the piece phase and the resolution phase.
#include "rules/rules.h"
#include "util/timer.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Velocities are negative when falling; this is how fast a free gem's downward speed grows.
constexpr double fallacceleration = 25.0; // rows per second squared
// Each gem in a column falls at least this much slower than the gem below it, so stacked gems
// drift apart rather than fall as one.
constexpr double stackseparation = 0.5;   // rows per second
// Keeping a step's move below one row means a gem never passes a cell without checking it.
constexpr double largestmove = 0.95;      // rows per step
// The starting bound for a column: the lowest falling gem has nothing below to limit it.
constexpr float nogembelow = -1.0e20f;
// Seconds per pixel during a fast drop, at the 24-pixel cell the fall timing is scaled from.
constexpr double droppixeltime = 0.001;
// Cleared gems keep their mark this long before endbursts resets it.
constexpr double burstlife = 1.2;         // seconds of game time

// The game's generator: the recurrence of the classic C library rand, 15 bits out, on the game's own
// state, so that nothing else the program does can change the pieces of a game.
int nextrandom(uint32_t &state)
{
    state = state * 1103515245u + 12345u;
    return (int)((state >> 16) & 0x7FFF);
}

int32_t randbelow(uint32_t &state, int32_t n)
{
    int r1 = nextrandom(state);
    int r2 = nextrandom(state);
    // Two 15-bit draws make a 30-bit fraction in [0, 1): r1 = 16384, r2 = 0 gives 1/65536, which
    // with n = 100 is index 0.
    int32_t i = (int32_t)std::floor(((r1 / 32768.0 + r2) / 32768.0) * n);
    // Also keeps an n of 0 or less at index 0.
    if (i >= n)
        return n - 1 < 0 ? 0 : n - 1;
    return i;
}

uint8_t randomgem(uint32_t &state)
{
    // Gives colours 1 to 8 in 25, 20, 17, 13, 10, 7, 5 and 3 percent of draws.
    int n = randbelow(state, 100);
    if (n < 25) return 1;
    if (n < 45) return 2;
    if (n < 62) return 3;
    if (n < 75) return 4;
    if (n < 85) return 5;
    if (n < 92) return 6;
    if (n < 97) return 7;
    return 8;
}

void report(GameEvents *events, GameEventKind kind, int32_t column = 0, int32_t row = 0, uint8_t value = 0,
            uint32_t number = 0)
{
    // With no event list, as in a replay, stepping changes only the state.
    if (!events)
        return;
    GameEvent e{};
    e.kind = kind;
    e.value = value;
    e.column = column;
    e.row = row;
    e.number = number;
    events->list.push_back(e);
}

void spawnpiece(GameState &s)
{
    for (int i = 0; i < 3; i++)
        s.piece[i] = s.next[i];
    for (int i = 0; i < 3; i++)
        s.next[i] = randomgem(s.random);
    // The piece appears in the middle column with its bottom gem three rows below the top and
    // pieceoffset pixels above that cell.
    s.piecex = s.columns / 2;
    s.piecey = s.rows - 3;
    s.pieceoffset = s.cellh - 1;
    s.nextfall = s.time;
    // A drop key still held from the last piece does not fast drop this one: piecephase arms it
    // only once the key is let go.
    s.droparmed = 0;
    // The multiplier falls by one each new piece, only while above 1 and unless keepmultiplier was
    // set.
    if (s.multiplier > 1 && s.keepmultiplier == 0)
        s.multiplier--;
    s.keepmultiplier = 0;
}

bool columnfree(const GameState &s, int32_t c, int32_t y)
{
    // The piece fills rows y to y + 2 of its column, so a sideways move needs all three empty.
    return s.colour[c][y] == 0 && s.colour[c][y + 1] == 0 && s.colour[c][y + 2] == 0;
}

void piecephase(GameState &s, uint8_t k, GameEvents *events, bool &gameover)
{
    if ((k & stepleft) && s.piecex > 0 && columnfree(s, s.piecex - 1, s.piecey)) {
        s.piecex--;
        report(events, GameEventKind::moved, s.piecex);
    }
    if ((k & stepright) && s.piecex + 1 < s.columns && columnfree(s, s.piecex + 1, s.piecey)) {
        s.piecex++;
        report(events, GameEventKind::moved, s.piecex);
    }
    if (k & stepup) {
        // Up moves the top gem to the bottom; down moves the bottom gem to the top.
        uint8_t b = s.piece[0], m = s.piece[1], t = s.piece[2];
        s.piece[0] = t, s.piece[1] = b, s.piece[2] = m;
        report(events, GameEventKind::cycled, s.piecex);
    }
    if (k & stepdown) {
        uint8_t b = s.piece[0], m = s.piece[1], t = s.piece[2];
        s.piece[0] = m, s.piece[1] = t, s.piece[2] = b;
        report(events, GameEventKind::cycled, s.piecex);
    }

    if (events) {
        GameEvent e{};
        e.kind = GameEventKind::piece;
        e.column = s.piecex;
        e.row = s.piecey;
        e.offset = s.pieceoffset;
        for (int i = 0; i < 3; i++)
            e.gems[i] = s.piece[i];
        events->list.push_back(e);
    }
    // The empty piece a new game starts with is thrown away.
    if (s.piece[0] == 0 && s.piece[1] == 0 && s.piece[2] == 0)
        s.piecey = -1;

    if (!(k & stepdrop)) {
        s.droparmed = 1;
        s.dropheard = 0;
    }
    bool fastdrop = (k & stepdrop) && s.droparmed == 1;
    if (fastdrop && s.piecey >= 0 && !s.dropheard) {
        s.dropheard = 1;
        report(events, GameEventKind::fastdrop, s.piecex);
    }

    // Catches the piece up with game time: each pass moves it a pixel, a row, or lands it, and a
    // landing ends the loop by setting piecey to -1.
    while (s.time > s.nextfall && s.piecey >= 0) {
        int32_t x = s.piecex, y = s.piecey;
        if (s.pieceoffset != 0) {
            s.pieceoffset--;
            // A pixel takes 0.05 seconds at the start, 0.025 after one minute; dividing by cellh /
            // 24 keeps a row's fall time the same for any cell size, 1.2 seconds at the start.
            double pixeltime = fastdrop ? droppixeltime : 0.05 / (1.0 + s.time / 60.0);
            s.nextfall += pixeltime / (s.cellh / 24.0);
        } else if (s.colour[x][y - 1] == 0) {
            s.pieceoffset = s.cellh - 1;
            s.piecey--;
        } else {
            // Landing with the bottom gem in the spawn row or above ends the game, though the
            // piece is still placed.
            if (y >= s.rows - 3)
                gameover = true;
            for (int i = 0; i < 3; i++) {
                s.colour[x][y + i] = s.piece[i];
                report(events, GameEventKind::cell, x, y + i, s.piece[i]);
            }
            // The snapshot is the board at the landing, before any gem falls or clears;
            // smashrecord writes it.
            for (int32_t c = 0; c < s.columns; c++)
                for (int32_t r = 0; r < s.rows; r++)
                    s.snapshot[c][r] = s.colour[c][r];
            s.piecey = -1;
            s.chain = 0;
            // landingscore marks where this smash's points start.
            s.landingscore = s.score;
            report(events, GameEventKind::landed, x);
        }
    }
}

// Sorts the highest gems first, so the falling list runs from top to bottom.
int comparefalling(const void *a, const void *b)
{
    float ya = static_cast<const FallingGem *>(a)->y, yb = static_cast<const FallingGem *>(b)->y;
    if (ya < yb) return 1;
    if (ya > yb) return -1;
    return 0;
}

} // namespace

void dropgems(GameState &s, GameEvents *events)
{
    // Scanning from the top down lifts only the lowest gem of a resting stack over a gap; the one
    // above still has a gem below when it is checked and lifts on a later step. Walls never fall.
    for (int32_t c = s.columns - 1; c >= 0; c--)
        for (int32_t r = s.rows - 1; r >= 1; r--) {
            uint8_t v = s.colour[c][r];
            if (v != 0 && v != 9 && s.colour[c][r - 1] == 0) {
                FallingGem g{v, c, (float)r, 0.0f};
                arrayadd(&s.falling, &g);
                s.colour[c][r] = 0;
                report(events, GameEventKind::cell, c, r, 0);
            }
        }

    if (s.falling.count > 0) {
        std::qsort(s.falling.data, s.falling.count, sizeof(FallingGem), comparefalling);
        std::vector<float> bound((size_t)s.columns, nogembelow);
        // Lowest gems first, so each gem's speed is bounded by the gem below it in its column.
        for (int32_t i = (int32_t)s.falling.count - 1; i >= 0; i--) {
            FallingGem &g = arrayat<FallingGem>(s.falling, (uint32_t)i);
            if (events) {
                GameEvent e{};
                e.kind = GameEventKind::falling;
                e.value = g.value;
                e.column = g.column;
                e.y = g.y;
                events->list.push_back(e);
            }
            // max picks the slower fall: gravity adds 25 rows per second squared, but never beyond
            // the gem below plus 0.5. From rest with dt 1/60 the lowest gem reaches about -0.42
            // rows per second.
            g.velocity = (float)dmax(bound[(size_t)g.column] + stackseparation, g.velocity - fallacceleration * s.dt);
            bound[(size_t)g.column] = g.velocity;
            // The move is capped at largestmove rows down.
            float newy = (float)dmax(g.y - largestmove, g.y + s.dt * g.velocity);
            int32_t row = (int32_t)std::floor(g.y);
            int32_t below = row - 1 < 0 ? 0 : row - 1;
            // A gem lands when its step would cross into a lower row while the cell under its
            // current row is taken; it settles in its current row.
            if ((int32_t)std::floor(newy) < row && s.colour[g.column][below] != 0) {
                s.colour[g.column][row] = g.value;
                report(events, GameEventKind::cell, g.column, row, g.value);
                arrayremove(&s.falling, (uint32_t)i);
            } else {
                g.y = newy;
            }
        }
    }
}

bool clearmarked(GameState &s, GameEvents *events)
{
    bool anycleared = false;
    for (int32_t c = s.columns - 1; c >= 0; c--)
        for (int32_t r = s.rows - 1; r >= 0; r--)
            if (s.marktime[c][r] == s.time && s.colour[c][r] != 9) {
                // cleared keeps the colour for the burst that endbursts later times out.
                s.cleared[c][r] = s.colour[c][r];
                s.colour[c][r] = 0;
                s.runbits[c][r] = 0;
                anycleared = true;
                report(events, GameEventKind::cleared, c, r);
            }
    return anycleared;
}

void endbursts(GameState &s)
{
    for (int32_t c = s.columns - 1; c >= 0; c--)
        for (int32_t r = s.rows - 1; r >= 0; r--) {
            // Only cells with a mark and a cleared gem colour are timed; a mark older than
            // burstlife is reset to 0.
            if (s.marktime[c][r] == 0.0)
                continue;
            int v = s.cleared[c][r];
            if (v < 1 || v > 8)
                continue;
            if (s.time - s.marktime[c][r] > burstlife)
                s.marktime[c][r] = 0.0;
        }
}

namespace {

void resolutionphase(GameState &s, GameEvents *events)
{
    dropgems(s, events);
    // Matching waits until every gem has come to rest.
    if (s.falling.count == 0) {
        matchpass(s, events);
        bool anycleared = clearmarked(s, events);
        if (anycleared)
            report(events, GameEventKind::passcleared, 0, 0, 0, (uint32_t)s.chain);
        // A pass that clears nothing ends the smash: its record is built only when there were
        // events and an event list, and the next piece spawns.
        if (!anycleared) {
            if (s.smashes.count > 0 && events) {
                events->record = smashrecord(s);
                report(events, GameEventKind::smash);
            }
            spawnpiece(s);
            report(events, GameEventKind::spawned, s.piecex);
        }
    }

    // smashscore is the running total of the smash since the landing, updated every step.
    s.smashscore = s.score - s.landingscore;
    report(events, GameEventKind::smashpanel);
    if (s.smashscore > s.bestsmash) {
        s.bestsmash = s.smashscore;
        report(events, GameEventKind::bestsmash);
    }
}

} // namespace

bool gamestep(GameState &s, double dt, uint8_t keys, GameEvents *events)
{
    bool gameover = false;
    // Bursts that had run their time when the last step was drawn end now.
    endbursts(s);
    s.dt = dt;
    s.time += dt;
    // Piece and resolution phases never run in the same step.
    if (s.piecey >= 0)
        piecephase(s, keys, events, gameover);
    else
        resolutionphase(s, events);
    if (gameover)
        report(events, GameEventKind::gameover);
    return gameover;
}

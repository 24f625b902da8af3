// The game step: key repeat, the piece phase and the resolution phase.
#include "game/draw.h"
#include "game/game.h"
#include "game/replay.h"
#include "game/smashlog.h"
#include "gfx/input.h"
#include "sound/sound.h"
#include "util/timer.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Shared by every game of the run: when each key was first seen down, and how often it has fired.
double presstime[256];
int32_t repeats[256];

// Falling gems move in rows, with negative velocities downward; the first three constants bound
// their speed and the distance they may cover in one step.
constexpr double fallacceleration = 25.0; // rows per second squared
constexpr double stackseparation = 0.5;   // rows per second
constexpr double largestmove = 0.95;      // rows per step
// The bound for a column with no falling gem below yet; even with stackseparation added it stays
// far below any reachable speed, so gravity alone decides.
constexpr float nogembelow = -1.0e20f;
// Seconds per pixel of a fast drop at a 24-pixel cell; piecephase scales every pixel time by cellh
// / 24.
constexpr double droppixeltime = 0.001;
constexpr double firstrepeat = 0.15;
constexpr double repeatinterval = 0.04;

// Weighted gem draw: with n in 0..99, gem 1 takes 25 of the 100 values, then 20, 17, 13, 10, 7, 5
// and 3 for gems 2 to 8.
uint8_t randomgem()
{
    int n = randbelow(100);
    if (n < 25) return 1;
    if (n < 45) return 2;
    if (n < 62) return 3;
    if (n < 75) return 4;
    if (n < 85) return 5;
    if (n < 92) return 6;
    if (n < 97) return 7;
    return 8;
}

// The next piece comes into play in the middle column, its bottom gem at rows - 3, so it fills the
// top three rows and starts a whole cell up in pixels. The multiplier drops by one unless
// keepmultiplier was set since the last spawn.
void spawnpiece(GameState &s)
{
    for (int i = 0; i < 3; i++)
        s.piece[i] = s.next[i];
    for (int i = 0; i < 3; i++)
        s.next[i] = randomgem();
    s.piecex = s.columns / 2;
    s.piecey = s.rows - 3;
    s.pieceoffset = s.cellh - 1;
    s.nextfall = s.time;
    s.droparmed = 0;
    if (s.multiplier > 1 && s.keepmultiplier == 0)
        s.multiplier--;
    s.keepmultiplier = 0;
}

// Checks rows y to y + 2, the three cells a piece at bottom row y covers.
bool columnfree(const GameState &s, int32_t c, int32_t y)
{
    return s.colour[c][y] == 0 && s.colour[c][y + 1] == 0 && s.colour[c][y + 2] == 0;
}

void piecephase(GameState &s, bool &gameover)
{
    uint8_t k = readstepkeys();
    if ((k & stepleft) && s.piecex > 0 && columnfree(s, s.piecex - 1, s.piecey)) {
        s.piecex--;
        playsound("move", 1.0f, columnpan(s.piecex, s.columns));
    }
    if ((k & stepright) && s.piecex + 1 < s.columns && columnfree(s, s.piecex + 1, s.piecey)) {
        s.piecex++;
        playsound("move", 1.0f, columnpan(s.piecex, s.columns));
    }
    // Up moves the top gem to the bottom: (1, 2, 3) from the bottom up becomes (3, 1, 2). Down
    // does the reverse and gives (2, 3, 1).
    if (k & stepup) {
        uint8_t b = s.piece[0], m = s.piece[1], t = s.piece[2];
        s.piece[0] = t, s.piece[1] = b, s.piece[2] = m;
        playsound("cycle", 1.0f, columnpan(s.piecex, s.columns));
    }
    if (k & stepdown) {
        uint8_t b = s.piece[0], m = s.piece[1], t = s.piece[2];
        s.piece[0] = m, s.piece[1] = t, s.piece[2] = b;
        playsound("cycle", 1.0f, columnpan(s.piecex, s.columns));
    }

    drawpiece(s);
    // The empty piece a new game starts with is thrown away.
    if (s.piece[0] == 0 && s.piece[1] == 0 && s.piece[2] == 0)
        s.piecey = -1;

    // A drop is armed only once Enter has been seen up, so Enter still held from the last piece
    // does not fast-drop a new one (spawnpiece disarms it). dropheard plays the sound once per
    // press.
    if (!(k & stepdrop)) {
        s.droparmed = 1;
        s.dropheard = 0;
    }
    bool fastdrop = (k & stepdrop) && s.droparmed == 1;
    if (fastdrop && s.piecey >= 0 && !s.dropheard) {
        s.dropheard = 1;
        playsound("drop", 1.0f, columnpan(s.piecex, s.columns));
    }

    // Catches up on every pixel due since nextfall. At 60 s with 48-pixel cells, a pixel takes
    // 0.05 / 2 / 2 = 0.0125 s.
    while (s.time > s.nextfall && s.piecey >= 0) {
        int32_t x = s.piecex, y = s.piecey;
        if (s.pieceoffset != 0) {
            s.pieceoffset--;
            double pixeltime = fastdrop ? droppixeltime : 0.05 / (1.0 + s.time / 60.0);
            s.nextfall += pixeltime / (s.cellh / 24.0);
        } else if (s.colour[x][y - 1] == 0) {
            s.pieceoffset = s.cellh - 1;
            s.piecey--;
        } else {
            // A piece that lands while still in its spawn rows ends the game, but it is still
            // written to the board.
            if (y >= s.rows - 3)
                gameover = true;
            for (int i = 0; i < 3; i++) {
                s.colour[x][y + i] = s.piece[i];
                drawcellback(s, x, y + i);
            }
            // The board at landing, kept for the smash record.
            for (int32_t c = 0; c < s.columns; c++)
                for (int32_t r = 0; r < s.rows; r++)
                    s.snapshot[c][r] = s.colour[c][r];
            s.piecey = -1;
            s.chain = 0;
            s.landingscore = s.score;
            playsound("land", 1.0f, columnpan(x, s.columns));
        }
    }
}

// Sorts highest y first, so walking the array from its end visits the lowest gems first.
int comparefalling(const void *a, const void *b)
{
    float ya = static_cast<const FallingGem *>(a)->y, yb = static_cast<const FallingGem *>(b)->y;
    if (ya < yb) return 1;
    if (ya > yb) return -1;
    return 0;
}

} // namespace

// Each column is scanned from the top down. Only the lowest gem of a resting stack over a gap
// lifts off in one step; the gem above follows on a later step. Value 9 never falls.
void dropgems(GameState &s)
{
    for (int32_t c = s.columns - 1; c >= 0; c--)
        for (int32_t r = s.rows - 1; r >= 1; r--) {
            uint8_t v = s.colour[c][r];
            if (v != 0 && v != 9 && s.colour[c][r - 1] == 0) {
                FallingGem g{v, c, (float)r, 0.0f};
                arrayadd(&s.falling, &g);
                s.colour[c][r] = 0;
                drawcellback(s, c, r);
            }
        }

    if (s.falling.count > 0) {
        std::qsort(s.falling.data, s.falling.count, sizeof(FallingGem), comparefalling);
        std::vector<float> bound((size_t)s.columns, nogembelow);
        // Lowest gems first, so each gem's speed is bounded by the gem below it in its column.
        for (int32_t i = (int32_t)s.falling.count - 1; i >= 0; i--) {
            FallingGem &g = arrayat<FallingGem>(s.falling, (uint32_t)i);
            drawfallinggem(s, g);
            // A gem may not fall faster than the gem below it, less 0.5 rows/s. If the gem below
            // moves at -3, this one is held to -2.5.
            g.velocity = (float)dmax(bound[(size_t)g.column] + stackseparation, g.velocity - fallacceleration * s.dt);
            bound[(size_t)g.column] = g.velocity;
            // Less than a row per step, so a gem cannot pass through a filled cell.
            float newy = (float)dmax(g.y - largestmove, g.y + s.dt * g.velocity);
            int32_t row = (int32_t)std::floor(g.y);
            int32_t below = row - 1 < 0 ? 0 : row - 1;
            if ((int32_t)std::floor(newy) < row && s.colour[g.column][below] != 0) {
                s.colour[g.column][row] = g.value;
                drawcellback(s, g.column, row);
                arrayremove(&s.falling, (uint32_t)i);
            } else {
                g.y = newy;
            }
        }
    }
}

// Clears cells marked at exactly the current time, except value 9, and keeps their value in
// cleared for the bursts.
bool clearmarked(GameState &s)
{
    bool anycleared = false;
    for (int32_t c = s.columns - 1; c >= 0; c--)
        for (int32_t r = s.rows - 1; r >= 0; r--)
            if (s.marktime[c][r] == s.time && s.colour[c][r] != 9) {
                s.cleared[c][r] = s.colour[c][r];
                s.colour[c][r] = 0;
                s.runbits[c][r] = 0;
                anycleared = true;
                drawcellboth(s, c, r);
            }
    return anycleared;
}

namespace {

void resolutionphase(GameState &s)
{
    // Matching waits until nothing is falling. A pass that clears nothing means the board is
    // stable: the smash is logged and the next piece spawns.
    dropgems(s);
    if (s.falling.count == 0) {
        matchpass(s);
        bool anycleared = clearmarked(s);
        if (anycleared)
            playpass(s.chain);
        if (!anycleared) {
            if (s.smashes.count > 0)
                logsmash(s, "smash.log");
            spawnpiece(s);
        }
    }

    s.smashscore = s.score - s.landingscore;
    drawcurrentpanel(s);
    if (s.smashscore > s.bestsmash) {
        s.bestsmash = s.smashscore;
        drawbestpanel(s);
    }
}

} // namespace

bool keyrepeat(int key)
{
    key &= 0xFF;
    if (!keydown(key)) {
        presstime[key] = 0.0;
        repeats[key] = 0;
        return false;
    }
    if (presstime[key] == 0.0)
        presstime[key] = gettime();
    double elapsed = gettime() - presstime[key];
    // After n fires the threshold is 0.15 + 0.04n s from the press, so fires come at 0.19 s, 0.23
    // s and so on, at most one per call.
    double threshold = firstrepeat * (repeats[key] > 0 ? 1 : 0) + repeatinterval * repeats[key];
    if (elapsed > threshold) {
        repeats[key]++;
        return true;
    }
    return false;
}

// Time advances before either phase, and the piece phase alone ends the game.
bool gamestep(GameState &s, double dt)
{
    bool gameover = false;
    s.dt = dt;
    s.time += dt;
    if (s.piecey >= 0)
        piecephase(s, gameover);
    else
        resolutionphase(s);
    drawnextpiece(s);
    drawbursts(s);
    return gameover;
}

// The rules of the game: the well and its gems, the piece in play, the score counters, the step that
// advances them and the events it reports. Nothing here draws, plays a sound, writes a file or reads
// the keyboard, the clock or the screen: the caller hands in the elapsed time, the keys and the cell
// size, and carries out the events. The desktop game, the score server and the gallery share it.
#pragma once
#include "util/array.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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
    uint32_t random;           // the game's own generator: only the game's steps draw from it
};

// What a piece step read of the keys: which of the four repeat keys fired, and Enter held. Replays
// record the same byte; there a step's byte also tells a slow-motion step (its elapsed time a tenth
// of its frame time).
enum : uint8_t { stepleft = 1, stepright = 2, stepup = 4, stepdown = 8, stepdrop = 16, stepslow = 32 };

// What a step did, in the order it happened. The game turns these into drawing, sounds and the
// smash.log record at the same moments as they happened; re-plays ignore them.
enum class GameEventKind : uint8_t {
    moved,        // the piece moved one column, to column
    cycled,       // the piece's gems cycled (column: the piece's)
    piece,        // the piece stands at column, row, offset pixels above its row, with gems (bottom first)
    fastdrop,     // the fast drop of this press of the drop key began (column: the piece's)
    cell,         // cell (column, row) took value into the board (a landing, a gem detaching or coming to rest)
    landed,       // the piece landed in column
    falling,      // a gem of value falls in column at row position y (before this step's move)
    marked,       // match pass number (the chain) marked cells
    square,       // a square of colour value was found at (column, row), its lower left cell
    multiplier,   // the multiplier jumped to number
    cleared,      // cell (column, row) was cleared
    passcleared,  // match pass number cleared its marked cells
    smash,        // the smash is complete: its smash.log record is GameEvents::record
    spawned,      // the next piece came into play
    smashpanel,   // the current smash changed: smashscore and smashes are the latest
    bestsmash,    // the current smash became the best smash
    gameover,     // the piece landed with its top in the top three rows
};

struct GameEvent {
    GameEventKind kind;
    uint8_t value;
    uint8_t gems[3];
    int32_t column, row, offset;
    float y;
    uint32_t number;
};

// The events of one step, and the smash.log record of a smash completed in it.
struct GameEvents {
    std::vector<GameEvent> list;
    std::vector<uint8_t> record;
    void clear()
    {
        list.clear();
        record.clear();
    }
};

// The well every game is played in: columns and rows, walls and floor included. The screen is as tall
// as its rows of cells.
constexpr int32_t wellcolumns = 12, wellrows = 25;

// A new game of columns x rows cells (wellcolumns x wellrows in play), cells cell pixels square, its
// generator seeded with seed.
GameState newgame(int32_t columns, int32_t rows, int32_t cell, uint32_t seed);
// Releases every grid and both arrays; the state must not be used afterwards.
void freegame(GameState state);

// True when the next step reads the keys: a piece is in play.
inline bool stepreadskeys(const GameState &state) { return state.piecey >= 0; }
// Advances the game by one frame of dt seconds with the keys of the step (ignored while the board
// resolves): moves or lands the piece, or resolves the board and spawns the next piece. Appends what
// happened to events when it is not null. True when the game is over.
bool gamestep(GameState &state, double dt, uint8_t keys, GameEvents *events);
// The cells become cell pixels square (the screen changed in a game); the piece keeps its place.
void setcellsize(GameState &state, int32_t cell);
// Ends the bursts that have run for more than 1.2 seconds of game time (their cells unmarked). Each
// step does this first, so a burst is still there for the drawing of the step that ends it.
void endbursts(GameState &state);
// One match pass: marks runs and squares with the current time, scores them and records the events.
void matchpass(GameState &state, GameEvents *events = nullptr);
// Gravity for one resolution step: detaches the lowest gem over each gap and moves the falling gems,
// writing back those that land. Nothing is falling afterwards once the board has settled.
void dropgems(GameState &state, GameEvents *events = nullptr);
// The clear pass: empties every cell marked at the current time (walls stay), keeping its value for
// the burst. True when any cell was cleared.
bool clearmarked(GameState &state, GameEvents *events = nullptr);

// The smash.log record of the state's latest smash (events, total, time, board at the last landing);
// nothing when it has no events.
std::vector<uint8_t> smashrecord(const GameState &state);
// One little-endian record: columns, rows, column, total, time, count, the events, then the board
// column by column from the floor up. Nothing when smashes is empty.
std::vector<uint8_t> smashrecord(Array smashes, int32_t columns, int32_t rows, uint8_t *const *snapshot,
                                 int32_t column, uint32_t total, float time);

// Base value of a gem colour 1..8 from the gem table (rules/gems.h); 0 for anything else.
uint32_t gembase(int value);
// Length factor of a run of length L: 10^((L - 3) / 2), times 4 when L is even; wraps at 32 bits.
uint32_t lengthfactor(int32_t length);
// Column and row step of run direction 1..4.
void directionstep(int32_t direction, int32_t *dc, int32_t *dr);

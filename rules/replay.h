// Replays: a game recorded as its generator's seed, the elapsed time of every step, the keys every
// step read and the cell sizes it was laid out in, and played again through the game step itself, so
// a replay gives back the same game.
#pragma once
#include "rules/rules.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The newest file format, and the rules' version: the latter changes whenever a change to the game
// could alter the outcome of a recorded game (a replay of other rules is refused). Format 1 has no
// cell-size changes; a replay without any is still written as format 1.
constexpr uint32_t replayformat = 2;
constexpr uint32_t replayrules = 1;

// Limits every replay is held to, whether recorded here or read from outside.
constexpr uint32_t replaymaxsteps = 1u << 20;            // almost 5 hours at 60 frames a second
constexpr size_t replaymaxfile = 1u << 20;               // encoded bytes
constexpr int32_t replaymaxwell = 64;                    // columns and rows, walls included
constexpr int32_t replaymaxcell = 512;                   // cell size in pixels
constexpr int32_t replaymaxscreen = 16384;               // screen width and height in pixels
constexpr uint32_t replaymaxcellchanges = 4096;

// The cells became cell pixels square before step step (the screen changed in the game).
struct CellChange {
    uint32_t step;
    int32_t cell;
};

// One recorded game.
struct Replay {
    uint32_t rules = replayrules;
    int32_t columns = 0, rows = 0;      // the well, walls included
    int32_t cell = 0;                   // cell width and height in pixels at the start
    int32_t screenwidth = 0, screenheight = 0;
    uint32_t tileseed = 0;              // run's generator state before the game's tile set was made
    uint32_t gameseed = 0;              // the game's generator state when its first step ran
    std::vector<double> frames;         // per step: the frame time (the clock's difference)
    std::vector<uint8_t> keys;          // per step: the keys it read (0 in a resolution step), stepslow
    std::vector<CellChange> cells;      // in step order
};
// The elapsed time step i was given: its frame time, or a tenth of it in slow motion.
double replaydt(const Replay &replay, size_t i);

// Records a game as it is played: made once the game is set up, before its first step, with the run
// generator's state from before the game's tile set and the screen's size.
struct ReplayRecorder {
    ReplayRecorder(const GameState &state, uint32_t tileseed, int32_t screenwidth = 0, int32_t screenheight = 0);
    Replay replay;
    bool overflow = false;  // more steps than a replay may hold: nothing to keep
};
// Appends the step just run: the elapsed time dt it was given, made from the frame time frame, and
// the keys it read.
void recordstep(ReplayRecorder &recorder, double dt, double frame, uint8_t keys);
// The game's cells became cell pixels square before the next step.
void recordcell(ReplayRecorder &recorder, int32_t cell);

// The file bytes: a fixed little-endian header, then the steps compressed with zlib.
std::string encodereplay(const Replay &replay);
// Reads file bytes into a replay; false with the reason when any field is out of bounds, the steps
// do not decompress to exactly what the header announces, or anything is left over.
bool decodereplay(const void *bytes, size_t size, Replay *replay, std::string *why = nullptr);
// The bounds every replay is held to; false with the reason when one is broken.
bool replayinbounds(const Replay &replay, std::string *why = nullptr);

// What re-playing a replay gave.
struct ReplayOutcome {
    bool valid = false;          // false: refused before or during the re-play (see why)
    std::string why;
    uint32_t score = 0, bestsmash = 0;
    double time = 0.0;           // game time in seconds (the result record holds it as a float)
    uint32_t steps = 0;          // steps run
    bool gameover = false;       // the last step ended the game
    std::vector<uint8_t> smashlog; // the smash.log records the game wrote, byte for byte
};
// Called after every step of a re-play with the state and the step's events; false stops the re-play.
using ReplayWatcher = std::function<bool(const GameState &, const GameEvents &)>;
// Plays the replay again through gamestep, on any thread, touching nothing outside. A step after the
// one that ended the game makes the replay invalid. before, when given, is called once the game is
// made and whenever its cell size changes, before the step it changes for.
ReplayOutcome replaygame(const Replay &replay, const ReplayWatcher &afterstep = nullptr,
                         const std::function<void(const GameState &)> &before = nullptr);

// The replays in folder (files ending in .replay, read within the bounds above) by the smash.log
// records their games wrote: record bytes -> path of the replay.
std::map<std::string, std::string> replaysbysmash(const std::string &folder);

// Replays: a game recorded as its random seed, the elapsed time of every step and the keys every
// step read, and played again through the game step itself, so a replay gives back the same game.
#pragma once
#include "game/game.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The file format's version, and the rules' version: the latter changes whenever a change to the
// game could alter the outcome of a recorded game (a replay of other rules is refused).
constexpr uint32_t replayformat = 1;
constexpr uint32_t replayrules = 1;

// Limits every replay is held to, whether recorded here or read from outside.
constexpr uint32_t replaymaxsteps = 1u << 20;            // almost 5 hours at 60 frames a second
constexpr size_t replaymaxfile = 1u << 20;               // encoded bytes
constexpr int32_t replaymaxwell = 64;                    // columns and rows, walls included
constexpr int32_t replaymaxcell = 512;                   // cell size in pixels
constexpr int32_t replaymaxscreen = 16384;               // screen width and height in pixels

// What a piece step read of the keys: which of the four repeat keys fired, and Enter held. In a
// replay a step's byte also tells a slow-motion step (its elapsed time a tenth of its frame time).
enum : uint8_t { stepleft = 1, stepright = 2, stepup = 4, stepdown = 8, stepdrop = 16, stepslow = 32 };

// One recorded game.
struct Replay {
    uint32_t rules = replayrules;
    int32_t columns = 0, rows = 0;      // the well, walls included
    int32_t cell = 0;                   // cell width and height in pixels
    int32_t screenwidth = 0, screenheight = 0;
    uint32_t tileseed = 0;              // generator state before the game's tile set was made
    uint32_t gameseed = 0;              // generator state when the game's first step ran
    std::vector<double> frames;         // per step: the frame time (the clock's difference)
    std::vector<uint8_t> keys;          // per step: the keys it read (0 in a resolution step), stepslow
};
// The elapsed time step i was given: its frame time, or a tenth of it in slow motion.
double replaydt(const Replay &replay, size_t i);

// The step's keys: keyrepeat of Left, Right, Up and Down in that order, and Enter held. While a
// replay feeds this thread's steps, gives the recorded keys of the step instead.
uint8_t readstepkeys();

// Records the game being played on this thread: made after the game's tile set, with the generator
// state from before it; takes the keys every step reads until it is destroyed.
struct ReplayRecorder {
    ReplayRecorder(const GameState &state, uint32_t tileseed);
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder &) = delete;
    ReplayRecorder &operator=(const ReplayRecorder &) = delete;
    Replay replay;
    uint8_t stepkeys = 0;   // what the current step read
    bool overflow = false;  // more steps than a replay may hold: nothing to keep
};
// Appends the step just run: the elapsed time dt it was given, made from the frame time frame, and
// the keys it read.
void recordstep(ReplayRecorder &recorder, double dt, double frame);

// The file bytes: a fixed little-endian header, then the steps compressed with zlib.
std::string encodereplay(const Replay &replay);
// Reads file bytes into a replay; false with the reason when any field is out of bounds, the steps
// do not decompress to exactly what the header announces, or anything is left over.
bool decodereplay(const void *bytes, size_t size, Replay *replay, std::string *why = nullptr);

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
// Plays the replay again on this thread through gamestep. Without drawing it touches no display and
// writes no file; with drawing it makes the tile set and draws the board as the game does, and calls
// afterstep after every step (false stops the re-play). A step after the one that ended the game
// makes the replay invalid.
ReplayOutcome replaygame(const Replay &replay, bool draw,
                         const std::function<bool(const GameState &)> &afterstep = nullptr);

// The replays in folder (files ending in .replay, read within the bounds above) by the smash.log
// records their games wrote: record bytes -> path of the replay.
std::map<std::string, std::string> replaysbysmash(const std::string &folder);

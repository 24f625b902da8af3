// The gem colours: each one's name, base value, what a 2 x 2 square of it does and the colour it is
// drawn in. The rules score and burst by it; the help page, the gallery, the tile set and the sounds
// show and play it.
#pragma once
#include <cstdint>

// What a 2 x 2 square of a colour does besides scoring.
enum class SquareEffect : uint8_t {
    none,           // no gem
    multiplier,     // the multiplier +4, kept at the next piece
    samecolour,     // every gem of its colour bursts
    block4,         // the 4 x 4 block around it bursts
    rows,           // its two rows burst
    columns,        // its two columns burst
    block6,         // the 6 x 6 block around it bursts
    rowscolumns,    // its two rows and two columns burst
    chequerboard,   // every other cell bursts
};

struct GemColour {
    const char *name;       // "red"
    uint32_t base;          // base value of its runs and squares
    SquareEffect square;
    const char *effect;     // what its square does, for the player (Windows-1252, as the game's font)
    float red, green, blue; // the colour its tile is rendered in, 0 to 1
};

// Gems are the cell values 1 to gemcolours; 0 is an empty cell and gemcolours + 1 the wall.
constexpr int gemcolours = 8;

// Indexed by cell value: gems[1] is red. gems[0] stands for no gem.
inline constexpr GemColour gems[gemcolours + 1] = {
    {"", 0, SquareEffect::none, "", 0, 0, 0},
    {"red", 4, SquareEffect::multiplier, "the multiplier +4, kept at the next piece", 1, 0, 0},
    {"yellow", 5, SquareEffect::samecolour, "every yellow gem on the board bursts", 1, 1, 0},
    {"green", 6, SquareEffect::block4, "the 4\xD7" "4 block around it bursts", 0, 1, 0},
    {"cyan", 8, SquareEffect::rows, "its two rows burst", 0, 1, 1},
    {"blue", 10, SquareEffect::columns, "its two columns burst", 0, 0, 1},
    {"purple", 15, SquareEffect::block6, "the 6\xD7" "6 block around it bursts", 0.4f, 0, 0.5f},
    {"magenta", 20, SquareEffect::rowscolumns, "its two rows and two columns burst", 1, 0, 1},
    {"white", 30, SquareEffect::chequerboard, "every other cell, as a chequerboard, bursts", 1, 1, 1},
};

// True for the cell values that are gems.
constexpr bool isgem(int value) { return value >= 1 && value <= gemcolours; }

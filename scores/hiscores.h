// The result record and the local table of the 50 best results in hiscores.dat.
#pragma once
#include <cstdint>

// One result: 84 bytes, little-endian, the same bytes in memory, in hiscores.dat and in an upload.
struct HighScoreEntry {
    char name[52];     // zero-terminated; name entry allows 49 characters
    uint32_t score;
    uint32_t smash;    // the game's best smash
    float time;        // playing time in seconds
    char date[20];     // "yyyy-MMM-dd HH:mm", zero-terminated
};
static_assert(sizeof(HighScoreEntry) == 84, "HighScoreEntry is a file format");

constexpr int scoreslots = 50;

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

// The table file the game reads and writes, in the working folder.
constexpr const char *scorefilename = "hiscores.dat";
// Bytes a name may hold, without its zero byte.
constexpr int maxnamelength = 49;

constexpr int scoreslots = 50;
// Bytes of one slot in hiscores.dat (the entry and its skip count) and of a whole file as we write it.
constexpr int scoreslotbytes = 88;
constexpr int scorefilebytes = scoreslots * scoreslotbytes;

// The entry of an empty slot: "-- Nobody --", nothing scored, no date.
HighScoreEntry defaultscore();

// Reads a table of scoreslots entries from the file into a new block that the caller owns (release it
// with savescores or freescores). A missing file, or the part of one that is missing or damaged, gives
// default entries; texts are always cut to end within their fields, and bytes below 32 in them are
// dropped (the rest of the text closes up).
HighScoreEntry *loadscores(const char *filename);
// Writes the table (each entry with a skip count of 0) over filename through util/atomicfile, then
// releases the table. On any failure the old file stays. Returns true when the file was replaced.
bool savescores(HighScoreEntry *table, const char *filename);
// Releases a table without saving it.
void freescores(HighScoreEntry *table);
// A new table with the same entries.
HighScoreEntry *copyscores(const HighScoreEntry *table);

// Ranking order for a sort routine taking two HighScoreEntry pointers: -1 when a ranks before b,
// 1 after, 0 equal. Higher score, then higher best smash, then shorter time; a time that is not a
// number ranks after every time that is.
int comparescores(const void *a, const void *b);
// Offers a result: when it ranks before or equal to the last slot it replaces that slot and the table
// is sorted again; otherwise the table is unchanged.
void insertscore(HighScoreEntry entry, HighScoreEntry *table);

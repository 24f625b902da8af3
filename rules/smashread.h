// Reading smash.log back: every record in file order, with a message naming the offset of any
// damaged or cut-off record, after which reading goes on at the next record that reads cleanly.
#pragma once
#include "rules/rules.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// One record as the game wrote it.
struct SmashRecord {
    uint64_t offset;             // where the record starts in the file
    int32_t columns, rows;       // the well, walls and floor included
    int32_t column;              // where the last piece landed
    uint32_t total;              // points of the smash; 0 when the landing scored nothing
    float time;                  // game time in seconds
    std::vector<SmashEvent> events;
    std::vector<uint8_t> board;  // the well when the piece landed: column by column, floor first
};

// A record with total 0 repeats the previous smash's events with a new board: it is not a smash.
inline bool issmash(const SmashRecord &r) { return r.total != 0; }
// Cell (c, r) of a record's board.
inline uint8_t boardcell(const SmashRecord &rec, int32_t c, int32_t r) { return rec.board[(size_t)c * rec.rows + r]; }
// The passes of a smash: the highest chain among its events.
int32_t smashpasses(const SmashRecord &r);

// Limits of a readable record; larger values are taken for damage.
constexpr int32_t smashlogmaxside = 256;
constexpr uint32_t smashlogmaxevents = 65536;

struct SmashLogFile {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

// An open smash.log and the bytes read ahead of the current record.
struct SmashReader {
    std::unique_ptr<std::FILE, SmashLogFile> file;
    std::vector<uint8_t> buffer;  // bytes from file offset bufferoffset on
    uint64_t bufferoffset = 0;
    size_t at = 0;                // the current record's index in buffer
    bool ended = false;           // the file has no more bytes beyond buffer
    long base = 0;                // file position of offset 0
};

// Opens a log for reading; false when it cannot be opened.
bool opensmashlog(SmashReader &reader, const char *filename);
// Reads from an already open file (the reader closes it), from its current position as offset 0.
void readsmashfrom(SmashReader &reader, std::FILE *file);
// Reads records from bytes in memory (the records a re-play wrote, say), offset 0 at their start.
void readsmashbytes(SmashReader &reader, std::vector<uint8_t> bytes);
// The next record: 1 with rec filled; 0 at the end of the file; -1 for a damaged or cut-off record,
// with message saying what and at which offset (the reader has moved on to the next good record,
// or to the end). Never reads outside the file or allocates beyond the limits above.
int readsmash(SmashReader &reader, SmashRecord *rec, std::string *message);
// Goes to the record at a file offset (one returned earlier); false when the file cannot seek there.
bool seeksmash(SmashReader &reader, uint64_t offset);
// The record's bytes as the game writes them to smash.log (the bytes it was read from, as long as
// those held zeros where the format has unused bytes).
std::vector<uint8_t> smashbytes(const SmashRecord &rec);

// smash.log: one binary record appended per stable board after a smash that scored.
#pragma once
#include "game/game.h"

#include <vector>

// Appends the record of the state's latest smash (events, total, time, board at the last landing).
void logsmash(GameState &state, const char *filename);
// Appends one little-endian record: columns, rows, column, total, time, count, the events, then the
// board column by column from the floor up. Writes nothing when smashes is empty; drops the record
// when the file cannot be opened.
void writesmashlog(Array smashes, int32_t columns, int32_t rows, uint8_t **snapshot, int32_t column,
                   uint32_t total, float time, const char *filename);
// Sends this thread's records to the end of bytes instead of the file (a game played again); null
// sends them to the file again.
void capturesmashlog(std::vector<uint8_t> *bytes);

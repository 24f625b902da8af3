// smash.log: one binary record (rules/rules.h: smashrecord) appended per stable board after a smash
// that scored.
#pragma once
#include "rules/rules.h"

#include <vector>

// Appends record bytes to the file; drops them when the file cannot be opened.
void appendsmashlog(const std::vector<uint8_t> &record, const char *filename);
// Appends the record of the state's latest smash (events, total, time, board at the last landing).
void logsmash(GameState &state, const char *filename);
// Appends one record made of these fields (see smashrecord). Writes nothing when smashes is empty.
void writesmashlog(Array smashes, int32_t columns, int32_t rows, uint8_t **snapshot, int32_t column,
                   uint32_t total, float time, const char *filename);

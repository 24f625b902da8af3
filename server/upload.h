// Reading an upload: the hex query the game sends, deciphered and checked field by field.
#pragma once
#include "scores/cipher.h"

#include <cstdint>
#include <string>

// One result as the server keeps it. The name is UTF-8 (the game's bytes 160-255 are Latin-1).
struct ScoreRecord {
    std::string name;   // at most 49 characters; empty is shown as "anonymous"
    uint32_t score = 0;
    uint32_t smash = 0; // best smash, never above score
    double time = 0;    // playing time in seconds, finite, >= 0
    std::string date;   // the game's local "yyyy-MMM-dd HH:mm"
};

// The longest hex query an upload can have: twice the longest plain text the game writes (labels and
// zero bytes 37, name 49, score and smash 10 digits each, time 46 characters, date 17).
constexpr size_t uploadmaxhex = 2 * (37 + 49 + 10 + 10 + 46 + 17);

// Reads a hex query into record. Returns an empty string on success, otherwise why it was refused.
std::string parseupload(const std::string &hex, const DecipherTable &inverse, ScoreRecord *record);
// Reads the deciphered plain text (the five labelled fields) into record; same result as above.
std::string parseplaintext(const std::string &plain, ScoreRecord *record);
// The game's name bytes as UTF-8 (each byte is its Latin-1 character).
std::string latin1toutf8(const std::string &bytes);

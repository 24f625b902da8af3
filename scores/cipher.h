// The upload cipher: a keyed substitution of byte pairs through a permutation of all 65536 pairs.
#pragma once
#include <cstddef>
#include <cstdint>

// cell[i][j] is the substitute of the byte pair (i, j): high byte first, low byte second.
struct CipherTable {
    uint16_t cell[256][256];
};

// The key used when TESSARY_UPLOAD_KEY is unset or empty.
extern const char *const defaultuploadkey;

// Builds the table by a walk over the pairs driven by key (at least one character).
void makecipher(const char *key, CipherTable *table);
// Enciphers n bytes in place: passes of stride 1, 2, 4, ... below n, each substituting every byte
// with its partner stride places further on (cyclically). Fewer than two bytes stay unchanged.
void encipher(unsigned char *bytes, size_t n, const CipherTable &table);

// The inverse of a cipher table: pair[v] is the byte pair (high byte first) that table maps to v.
struct DecipherTable {
    uint16_t pair[65536];
};
// Builds the inverse of table.
void makedecipher(const CipherTable &table, DecipherTable *inverse);
// Undoes encipher on n bytes in place: the passes in reverse order, each from its last pair back.
void decipher(unsigned char *bytes, size_t n, const DecipherTable &inverse);
// The upload key: TESSARY_UPLOAD_KEY, or the default key when that is unset or empty.
const char *uploadkey();
// The table the uploads use, built from uploadkey() on first use, once per run, also when two
// uploads ask at the same moment.
const CipherTable &uploadcipher();
// How many times uploadcipher() has built its table (1 after any number of uploads).
int uploadcipherbuilds();

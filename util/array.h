// Growable arrays of fixed-size elements, copied in and out by bytes, and small string helpers.
#pragma once
#include <cstddef>
#include <cstdint>

struct Array {
    void *data;        // capacity * elementsize bytes, owned by the array
    void **mirror;     // optional variable kept equal to data whenever data moves
    uint32_t count;    // elements in use, contiguous from the start
    uint32_t capacity; // elements the block holds
    uint32_t mincapacity;
    uint32_t elementsize;
    float fill;        // sizing percentage: grown blocks end 0.8 full, shrunk below 0.6 full
};

// Starts an empty array of capacity 1; returns the new block.
void *arrayinit(Array *a, uint32_t elementsize);
// Copies one element to the end, growing by a quarter when full; returns its index.
uint32_t arrayadd(Array *a, const void *element);
// Removes the element at index; the last element takes its place. Shrinks below 0.6 full.
void arrayremove(Array *a, uint32_t index);
// Removes every element and returns to the starting capacity.
void arrayclear(Array *a);
// Frees the block and nulls the mirror variable.
void arrayfree(Array a);
// Index of the last element whose bytes equal element's, or -1.
int32_t arrayfind(const Array *a, const void *element);
// Sets the mirror variable (stores data into it at once); returns the previous one.
void **arraysetmirror(Array *a, void **mirror);

// Element i of an array, typed.
template <class T> T &arrayat(const Array &a, uint32_t i) { return static_cast<T *>(a.data)[i]; }

// Frees *s if set and stores a heap copy of source; returns source's length.
size_t setstring(char **s, const char *source);
// Stores a heap copy of source in *s without freeing anything; returns its length.
size_t dupstring(char **s, const char *source);
// 'A'..'Z' to 'a'..'z'; everything else unchanged.
int lowercase(int c);
// A character's code as 0..255.
int charcode(char c);
// The whole file in a new heap block (free with free()) and its size; null when it cannot be
// opened (size untouched) or is empty (size 0).
unsigned char *readwholefile(const char *name, size_t *size);

// A 28-byte record compared byte for byte.
struct Record28 {
    unsigned char bytes[28];
};
bool samerecord(Record28 a, Record28 b);

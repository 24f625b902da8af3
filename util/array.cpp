/*
 * Keeps growable arrays as raw heap blocks whose elements are copied in and out with memcpy, sized
 * by the array's fill percentage, alongside small string, character and file helpers. Every change
 * of block goes through moveblock or arrayclear, and both rewrite the optional mirror variable, so
 * a caller holding that variable sees the current block. Removal moves the last element into the
 * gap, so element order is not kept.
 */
#include "util/array.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// Copies the count elements in use into a new block of the given capacity and frees the old one,
// so the capacity must be at least count.
void moveblock(Array *a, uint32_t capacity)
{
    void *block = std::malloc((size_t)capacity * a->elementsize);
    std::memcpy(block, a->data, (size_t)a->count * a->elementsize);
    std::free(a->data);
    a->data = block;
    a->capacity = capacity;
    if (a->mirror)
        *a->mirror = block;
}

} // namespace

void *arrayinit(Array *a, uint32_t elementsize)
{
    a->capacity = a->mincapacity = 1;
    a->data = std::malloc(elementsize);
    a->mirror = nullptr;
    a->count = 0;
    a->elementsize = elementsize;
    a->fill = 60.0f;
    return a->data;
}

uint32_t arrayadd(Array *a, const void *element)
{
    if (a->count >= a->capacity) {
        // The double constant 0.005 makes the divisor a hair above 0.8, so exact quarters round down.
        long double divisor = (long double)0.005 * (long double)a->fill + 0.5L;
        // With fill 60 the divisor is about 0.8, so a full array of 4 grows to (4 + 1) / 0.8 =
        // 6.25, which gives capacity 6.
        moveblock(a, (uint32_t)((long double)(a->count + 1) / divisor));
    }
    std::memcpy((char *)a->data + (size_t)a->count * a->elementsize, element, a->elementsize);
    return a->count++;
}

void arrayremove(Array *a, uint32_t index)
{
    // An index past the last element is ignored, as is any removal from an empty array.
    if (a->count == 0 || index > a->count - 1)
        return;
    if (index < a->count - 1)
        std::memcpy((char *)a->data + (size_t)index * a->elementsize,
                    (char *)a->data + (size_t)(a->count - 1) * a->elementsize, a->elementsize);
    a->count--;
    // With fill 60 this shrinks an array that drops below 0.6 full. Capacity 10 falling to count 5
    // gives 5 / 0.8 = 6.25, so capacity 6, and a count of 0 falls back to mincapacity.
    if ((float)a->count / (float)a->capacity < 0.01f * a->fill && a->capacity > a->mincapacity) {
        uint32_t shrunk = (uint32_t)(a->count / (0.005 * a->fill + 0.5));
        moveblock(a, shrunk > a->mincapacity ? shrunk : a->mincapacity);
    }
}

void arrayclear(Array *a)
{
    std::free(a->data);
    a->count = 0;
    a->capacity = a->mincapacity;
    a->data = std::malloc((size_t)a->mincapacity * a->elementsize);
    if (a->mirror)
        *a->mirror = a->data;
}

// Only the mirror variable is nulled, and the caller's Array itself is not changed.
void arrayfree(Array a)
{
    if (a.mirror)
        *a.mirror = nullptr;
    std::free(a.data);
}

int32_t arrayfind(const Array *a, const void *element)
{
    // Searches from the end, so with duplicates the highest index is returned.
    for (int32_t i = (int32_t)a->count - 1; i >= 0; i--)
        if (std::memcmp((const char *)a->data + (size_t)i * a->elementsize, element, a->elementsize) == 0)
            return i;
    return -1;
}

void **arraysetmirror(Array *a, void **mirror)
{
    void **previous = a->mirror;
    a->mirror = mirror;
    if (mirror)
        *mirror = a->data;
    return previous;
}

size_t setstring(char **s, const char *source)
{
    // *s must be null or a block from malloc, since it is freed.
    if (*s)
        std::free(*s);
    return dupstring(s, source);
}

size_t dupstring(char **s, const char *source)
{
    size_t n = std::strlen(source);
    *s = (char *)std::malloc(n + 1);
    std::memcpy(*s, source, n + 1);
    return n;
}

int lowercase(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// The cast through unsigned char keeps codes 128..255 positive where char is signed.
int charcode(char c) { return (unsigned char)c; }

unsigned char *readwholefile(const char *name, size_t *size)
{
    FILE *f = std::fopen(name, "rb");
    if (!f)
        return nullptr;
    std::fseek(f, 0, SEEK_END);
    long end = std::ftell(f);
    std::rewind(f);
    if (end <= 0) {
        // A directory or an unseekable file reads as empty, like a file of no bytes.
        *size = 0;
        std::fclose(f);
        return nullptr;
    }
    // A directory can report a huge end (the largest offset): only a regular file is read.
    struct stat st;
    bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    unsigned char *block = regular ? (unsigned char *)std::malloc((size_t)end) : nullptr;
    if (!block) {
        *size = 0;
        std::fclose(f);
        return nullptr;
    }
    size_t got = std::fread(block, 1, (size_t)end, f);
    std::fclose(f);
    // A short read leaves the tail zero-filled, and the reported size is still the seeked length.
    if (got < (size_t)end)
        std::memset(block + got, 0, (size_t)end - got);
    *size = (size_t)end;
    return block;
}

bool samerecord(Record28 a, Record28 b) { return std::memcmp(a.bytes, b.bytes, 28) == 0; }

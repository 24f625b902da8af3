// The upload cipher. Built without fused multiply-add so the table is the same on every machine.
#include "scores/cipher.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

const char *const defaultuploadkey = "Crimson otters juggle wet pebbles at ten";

namespace {

constexpr double twopi = 6.283185307179586;
constexpr double amodulus = 516.5652965413666;

std::once_flag cipheronce;
// Never released: an upload thread may still be enciphering while the program ends.
CipherTable *sharedtable = nullptr;
std::atomic<int> builds{0};

} // namespace

void makecipher(const char *key, CipherTable *table)
{
    std::vector<bool> visited(256 * 256, false);
    size_t keylength = std::strlen(key);
    if (keylength == 0) { // not a key; behave as a one-character key of code 0
        key = "";
        keylength = 1;
    }
    size_t p = 0;
    auto next = [&]() {
        // Reading as signed char makes bytes above 127 negative; p wraps after the last character,
        // so the key repeats throughout the walk.
        double v = static_cast<signed char>(key[p]);
        p = p + 1 == keylength ? 0 : p + 1;
        return v;
    };
    double a = 0, b = 0, c = 0, x = 0, y = 0;
    // Each round puts the next counter value, 65535 down to 0, into one unvisited cell, so every
    // pair gets a distinct substitute.
    for (int remaining = 65536; remaining > 0;) {
        a = std::fmod(next() + a, amodulus);
        b = std::fmod(next() + b, twopi);
        c = std::fmod(b + c, twopi);
        double cx = std::cos(c) * a;
        // fmod keeps the magnitude of a below amodulus, so the added 1024 keeps the sum positive
        // and the coordinate in [0, 256).
        x = std::fmod(cx + x + 1024, 256);
        double sy = std::sin(c) * a;
        y = std::fmod(sy + y + 1024, 256);
        int i = int(std::floor(x)) & 255;
        int j = int(std::floor(y)) & 255;
        // A taken cell moves the probe along its row, then on to the next row (255 wraps to 0); an
        // unvisited cell exists while remaining is positive, so the probe always stops.
        while (visited[size_t(i) * 256 + size_t(j)]) {
            j++;
            y = y + 1;
            if (j == 256) {
                j = 0;
                y = 0;
                i = (i + 1) % 256;
                x = std::fmod(x + 1, 256);
            }
        }
        remaining--;
        table->cell[i][j] = uint16_t(remaining);
        visited[size_t(i) * 256 + size_t(j)] = true;
    }
}

void encipher(unsigned char *bytes, size_t n, const CipherTable &table)
{
    for (size_t s = 1; s < n; s *= 2) {
        size_t j = s;
        // Pairs are substituted left to right in place, so later pairs read earlier output; with n
        // = 3 stride 1 pairs (0,1),(1,2),(2,0), then stride 2 pairs (0,2),(1,0),(2,1).
        for (size_t i = 0; i < n; i++, j++) {
            if (j >= n)
                j -= n;
            uint16_t v = table.cell[bytes[i]][bytes[j]];
            bytes[i] = uint8_t(v >> 8);
            bytes[j] = uint8_t(v & 255);
        }
    }
}

void makedecipher(const CipherTable &table, DecipherTable *inverse)
{
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 256; j++)
            inverse->pair[table.cell[i][j]] = uint16_t(i << 8 | j);
}

void decipher(unsigned char *bytes, size_t n, const DecipherTable &inverse)
{
    size_t s = 1;
    while (s < n)
        s *= 2;
    // s is now the first stride encipher did not run; undo the strides below it, largest first.
    for (s /= 2; s >= 1; s /= 2) {
        // Walking i downward undoes the pairs in reverse order; j is the partner encipher used,
        // and the looked-up pair puts the high byte back at i and the low byte at j.
        for (size_t i = n; i-- > 0;) {
            size_t j = (i + s) % n;
            uint16_t pair = inverse.pair[bytes[i] << 8 | bytes[j]];
            bytes[i] = uint8_t(pair >> 8);
            bytes[j] = uint8_t(pair & 255);
        }
    }
}

const char *uploadkey()
{
    const char *key = std::getenv("TESSARY_UPLOAD_KEY");
    return key && *key ? key : defaultuploadkey;
}

const CipherTable &uploadcipher()
{
    std::call_once(cipheronce, [] {
        sharedtable = new CipherTable;
        makecipher(uploadkey(), sharedtable);
        builds++;
    });
    return *sharedtable;
}

int uploadcipherbuilds()
{
    return builds.load();
}

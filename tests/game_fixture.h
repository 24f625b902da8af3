// Shared helpers of the game tests: a controlled clock, key control, boards drawn from pictures,
// and a temporary working directory for smash.log.
#pragma once
#include "game/game.h"
#include "gfx/display.h"
#include "gfx/input.h"
#include "util/timer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace gametest {

// The clock the game reads: the test sets now; every reading also moves it on by a microsecond,
// as a real clock would between two readings.
inline double now = 100.0;
inline double readclock()
{
    now += 1e-6;
    return now;
}

inline void useclock(double start = 100.0)
{
    now = start;
    gettime = readclock;
}

inline void releaseallkeys()
{
    std::memset(keys, 0, sizeof keys);
    // Forget press times and repeat counts left by earlier tests.
    for (int k = 0; k < 256; k++)
        keyrepeat(k);
}

inline void press(int key, bool down) { keys[key] = down ? 0x80 : 0; }

// Fills the inside of the well from a picture: rows listed from the top down, the last string is row 1
// (just above the floor), one character per column from column 1; '.' empty, '1'..'8' gems.
inline void setboard(GameState &s, const std::vector<std::string> &picture)
{
    int32_t rows = (int32_t)picture.size();
    for (int32_t i = 0; i < rows; i++) {
        int32_t r = rows - i;
        for (size_t j = 0; j < picture[i].size(); j++) {
            char ch = picture[i][j];
            s.colour[j + 1][r] = ch == '.' ? 0 : (uint8_t)(ch - '0');
        }
    }
}

inline int gemcount(const GameState &s)
{
    int n = 0;
    for (int32_t c = 0; c < s.columns; c++)
        for (int32_t r = 0; r < s.rows; r++)
            n += s.colour[c][r] >= 1 && s.colour[c][r] <= 8;
    return n;
}

inline bool wallsintact(const GameState &s)
{
    for (int32_t c = 0; c < s.columns; c++)
        for (int32_t r = 0; r < s.rows; r++) {
            bool wall = c == 0 || c == s.columns - 1 || r == 0;
            if (wall != (s.colour[c][r] == 9))
                return false;
        }
    return true;
}

// Runs a test body inside a fresh temporary directory, so smash.log lands there.
struct TempDir {
    std::filesystem::path old, dir;
    TempDir()
    {
        old = std::filesystem::current_path();
        char pattern[] = "/tmp/tessary_game_XXXXXX";
        dir = mkdtemp(pattern);
        std::filesystem::current_path(dir);
    }
    ~TempDir()
    {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
};

inline std::vector<unsigned char> readfile(const std::string &name)
{
    std::vector<unsigned char> bytes;
    if (std::FILE *f = std::fopen(name.c_str(), "rb")) {
        int ch;
        while ((ch = std::fgetc(f)) != EOF)
            bytes.push_back((unsigned char)ch);
        std::fclose(f);
    }
    return bytes;
}

inline uint32_t le32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// One parsed smash.log record.
struct LogRecord {
    int32_t columns, rows, column;
    uint32_t total;
    float time;
    std::vector<SmashEvent> events;
    std::vector<uint8_t> board; // column by column, rows from the floor up
};

// Parses a whole smash.log; fails the test on any malformed record.
inline std::vector<LogRecord> parselog(const std::vector<unsigned char> &bytes)
{
    std::vector<LogRecord> records;
    size_t at = 0;
    while (at < bytes.size()) {
        EXPECT_LE(at + 24, bytes.size()) << "truncated header at " << at;
        if (at + 24 > bytes.size())
            break;
        const unsigned char *p = bytes.data() + at;
        LogRecord rec;
        rec.columns = (int32_t)le32(p);
        rec.rows = (int32_t)le32(p + 4);
        rec.column = (int32_t)le32(p + 8);
        rec.total = le32(p + 12);
        uint32_t tb = le32(p + 16);
        std::memcpy(&rec.time, &tb, 4);
        uint32_t count = le32(p + 20);
        EXPECT_GE(count, 1u);
        EXPECT_GT(rec.columns, 0);
        EXPECT_GT(rec.rows, 0);
        size_t size = 24 + 24 * (size_t)count + (size_t)rec.columns * (size_t)rec.rows;
        EXPECT_LE(at + size, bytes.size()) << "truncated record at " << at;
        if (count == 0 || rec.columns <= 0 || rec.rows <= 0 || at + size > bytes.size())
            break;
        for (uint32_t i = 0; i < count; i++) {
            const unsigned char *e = p + 24 + 24 * i;
            SmashEvent ev{};
            ev.value = e[0];
            ev.kind = (int32_t)le32(e + 4);
            ev.length = (int32_t)le32(e + 8);
            ev.chain = (int32_t)le32(e + 12);
            ev.multiplier = le32(e + 16);
            ev.points = le32(e + 20);
            rec.events.push_back(ev);
        }
        const unsigned char *b = p + 24 + 24 * count;
        rec.board.assign(b, b + (size_t)rec.columns * rec.rows);
        records.push_back(rec);
        at += size;
    }
    return records;
}

} // namespace gametest

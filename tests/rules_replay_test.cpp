// The replay format without a display: replays recorded before the rules stood alone read and write
// back byte for byte (format 1), and a game whose cell size changed keeps its changes (format 2).
#include "rules/replay.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// Reads a recorded replay from the source tree in binary mode; a missing file gives an empty
// string, which the size check in the first test catches.
std::string fixture(const std::string &name)
{
    std::ifstream in(TESSARY_SOURCE_DIR "/tests/replays/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

Replay decoded(const std::string &bytes)
{
    Replay r;
    std::string why;
    EXPECT_TRUE(decodereplay(bytes.data(), bytes.size(), &r, &why)) << why;
    return r;
}

// Reads bytes 4 and 5 as a little-endian 16-bit number, so bytes 0x02, 0x00 give 2; the string
// must hold at least six bytes.
uint32_t formatof(const std::string &bytes) { return (uint8_t)bytes[4] | (uint8_t)bytes[5] << 8; }

} // namespace

TEST(RulesReplay, ReplaysWithoutCellChangesWriteBackAsFormatOneByteForByte)
{
    for (const char *name : {"scripted.replay", "tenminutes.replay", "realgame.replay"}) {
        std::string bytes = fixture(name);
        // Guards the reads that follow, including formatof's bytes 4 and 5.
        ASSERT_GT(bytes.size(), 48u) << name;
        Replay r = decoded(bytes);
        EXPECT_TRUE(r.cells.empty()) << name;
        EXPECT_EQ(formatof(bytes), 1u) << name;
        // Encoding a replay with no cell changes must give back the exact fixture bytes.
        EXPECT_TRUE(encodereplay(r) == bytes) << name;
    }
}

TEST(RulesReplay, CellChangesComeBackAndChangeTheGame)
{
    Replay r = decoded(fixture("scripted.replay"));
    Replay changed = r;
    // Two changes share step 700, which decoding accepts, and the last one returns to the replay's
    // own cell size.
    changed.cells = {{0, 20}, {700, 9}, {700, 30}, {2500, r.cell}};
    std::string bytes = encodereplay(changed);
    EXPECT_EQ(formatof(bytes), 2u);
    Replay back = decoded(bytes);
    ASSERT_EQ(back.cells.size(), changed.cells.size());
    for (size_t i = 0; i < back.cells.size(); i++) {
        EXPECT_EQ(back.cells[i].step, changed.cells[i].step);
        EXPECT_EQ(back.cells[i].cell, changed.cells[i].cell);
    }
    // The cell changes leave the recorded keys untouched.
    EXPECT_TRUE(back.keys == r.keys);
    EXPECT_EQ(encodereplay(back), bytes);

    // The piece falls a pixel at a time, so the cell size decides when it lands: another game.
    ReplayOutcome plain = replaygame(r), other = replaygame(back);
    ASSERT_TRUE(plain.valid) << plain.why;
    // Either the changed replay is refused, or at least one of score, smash log or time differs.
    EXPECT_TRUE(!other.valid || other.score != plain.score || other.smashlog != plain.smashlog ||
                other.time != plain.time);
}

TEST(RulesReplay, CellChangesOutOfBoundsAreRefused)
{
    Replay r = decoded(fixture("scripted.replay"));
    // The frame count; a change at n + 1 lies past the last step.
    const uint32_t n = (uint32_t)r.frames.size();
    struct Case {
        const char *what;
        std::vector<CellChange> cells;
    } cases[] = {
        {"no cells", {{10, 0}}},
        {"cells too large", {{10, replaymaxcell + 1}}},
        {"after the last step", {{n + 1, 20}}},
        {"out of order", {{100, 20}, {50, 30}}},
    };
    for (const Case &c : cases) {
        Replay bad = r;
        bad.cells = c.cells;
        // Encoding does not refuse these changes, so both decoding and replaying have to.
        std::string bytes = encodereplay(bad), why;
        Replay out;
        EXPECT_FALSE(decodereplay(bytes.data(), bytes.size(), &out, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        ReplayOutcome o = replaygame(bad);
        EXPECT_FALSE(o.valid) << c.what;
    }
}

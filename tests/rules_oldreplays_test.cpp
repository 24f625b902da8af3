// Replays recorded by the build before the rules became a library of their own play again to the
// same result and the same smash.log bytes: a scripted game with squares, the multiplier and slow
// motion, a steady player's ten-minute game, and a game played with real keys under Xvfb.
#include "rules/replay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> fixture(const std::string &name)
{
    std::ifstream in(TESSARY_SOURCE_DIR "/tests/replays/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

} // namespace

TEST(RulesOldReplays, PlayAgainToTheRecordedResult)
{
    struct Case {
        const char *name;
        uint32_t steps, score, bestsmash;
        uint64_t timebits;
    } cases[] = {
        {"scripted", 3619, 233, 60, 0x40526ff95a058453ull},
        {"tenminutes", 25150, 756, 172, 0x407a5aa1ff6ec100ull},
        {"realgame", 3070, 44, 44, 0x4049a45f6d1a56c0ull},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes = fixture(std::string(c.name) + ".replay");
        Replay r;
        std::string why;
        ASSERT_TRUE(decodereplay(bytes.data(), bytes.size(), &r, &why)) << c.name << ": " << why;
        ReplayOutcome o = replaygame(r);
        ASSERT_TRUE(o.valid) << c.name << ": " << o.why;
        EXPECT_EQ(o.gameover, std::string(c.name) != "realgame") << c.name; // the real game was ended with Q
        EXPECT_EQ(o.steps, c.steps) << c.name;
        EXPECT_EQ(o.score, c.score) << c.name;
        EXPECT_EQ(o.bestsmash, c.bestsmash) << c.name;
        uint64_t timebits;
        std::memcpy(&timebits, &o.time, 8);
        EXPECT_EQ(timebits, c.timebits) << c.name;
        EXPECT_TRUE(o.smashlog == fixture(std::string(c.name) + ".smashlog")) << c.name;
    }
}

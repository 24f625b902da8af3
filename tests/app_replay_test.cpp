// A game played through the main loop on the headless display is kept as a replay; watching it shows
// the very same frames, and re-playing it gives the result and smash.log of the game.
#include "app/play.h"
#include "app/watch.h"
#include "gfx/display.h"
#include "gfx/input.h"
#include "platform/headless.h"
#include "scores/replays.h"
#include "text/text.h"
#include "util/timer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

// The clock: each frame moves it on by about a sixtieth of a second (now and then a quarter), each
// reading by a little more, as a real clock would.
double clocknow = 20.0;
double readclock() { return clocknow += 1e-7; }

// Every frame shown, as a hash of its pixels, taken when the pump after it runs.
std::vector<uint64_t> frames;
int32_t lastframe = 0;
PlatformRect captionarea; // where the caption over a replay goes
std::function<void()> player;

void atpump(int32_t)
{
    if (headlessframes() != lastframe) {
        lastframe = headlessframes();
        int32_t pitch;
        const unsigned char *p = headlessframe(&pitch);
        // The caption over a replay is left out: the game under it must be the same.
        const int32_t cx = captionarea.x, cy = captionarea.y, ch = captionarea.h;
        uint64_t h = 1469598103934665603ull;
        for (int32_t y = 0; y < screenheight; y++)
            for (int32_t x = 0; x + 8 <= (y >= cy && y < cy + ch ? cx : screenwidth) * colourmode; x += 8) {
                uint64_t word;
                std::memcpy(&word, p + (size_t)y * pitch + x, 8);
                h = (h ^ word) * 1099511628211ull;
            }
        frames.push_back(h);
    }
    if (player)
        player();
}

std::vector<unsigned char> readbytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(AppReplay, WatchingShowsTheSameFramesAndReplayingGivesTheSameResult)
{
    fs::path previous = fs::current_path();
    char pattern[] = "/tmp/tessary_appreplay_XXXXXX";
    fs::path folder = mkdtemp(pattern);
    fs::current_path(folder);
    platformuseheadless(320, 240, headless32);
    initgraphics(nullptr, 0, 0, "Tessary", 3, true);
    loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale");
    derivefont("unitscale:scale=0.342857", "normal");
    setfont("normal");
    gettime = readclock;
    replaycaptionarea(&captionarea.x, &captionarea.y, &captionarea.w, &captionarea.h);
    headlessonkeyboard(atpump);

    // The player: arrows and Enter change now and then, Shift is held at times (slow motion while the
    // board resolves).
    const uint32_t seed = 14; // a game with squares of the first colour, so the multiplier rises
    seedrandom(seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int frame = 0;
    player = [&] {
        clocknow += unit(random) < 0.01 ? 0.25 : 1.0 / 60 + unit(random) * 1e-4;
        for (int k : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN})
            if (unit(random) < 0.08)
                headlesskey(k, !keydown(k));
        if (unit(random) < 0.12)
            headlesskey(VK_RETURN, !keydown(VK_RETURN));
        if (unit(random) < 0.02)
            headlesskey(VK_SHIFT, !keydown(VK_SHIFT));
        headlesskey(VK_Q, ++frame > 40000);
    };
    HighScoreEntry result{};
    ASSERT_TRUE(playgame(&result));
    std::vector<uint64_t> played = frames;
    player = nullptr;
    for (int k = 0; k < 256; k++)
        headlesskey(k, false);

    std::vector<unsigned char> log = readbytes("smash.log");
    bool square = false, multiplied = false;
    for (size_t at = 0; at + 24 <= log.size();) {
        uint32_t count;
        std::memcpy(&count, &log[at + 20], 4);
        for (uint32_t i = 0; i < count; i++) {
            int32_t kind;
            uint32_t multiplier;
            std::memcpy(&kind, &log[at + 24 + 24 * i + 4], 4);
            std::memcpy(&multiplier, &log[at + 24 + 24 * i + 16], 4);
            square |= kind == 5;
            multiplied |= multiplier > 1;
        }
        at += 24 + 24 * (size_t)count + 12 * 25;
    }
    EXPECT_TRUE(square && multiplied) << "the game should score squares and the multiplier";

    std::string bytes = readreplayfile(replaypath(result)), why;
    Replay replay;
    ASSERT_TRUE(decodereplay(bytes.data(), bytes.size(), &replay, &why)) << why;

    ReplayOutcome outcome = replaygame(replay, false);
    ASSERT_TRUE(outcome.valid) << outcome.why;
    EXPECT_EQ(outcome.score, result.score);
    EXPECT_EQ(outcome.bestsmash, result.smash);
    EXPECT_EQ((float)outcome.time, result.time);
    EXPECT_TRUE(outcome.smashlog == log);

    frames.clear();
    lastframe = headlessframes();
    EXPECT_TRUE(watchreplay(replay, {"Ada", "2026-Dec-13 04:48", result.score}));
    // The caption names the game over every frame watched.
    int32_t cx, cy, cw, ch, box = 0, lit = 0;
    replaycaptionarea(&cx, &cy, &cw, &ch);
    for (int32_t y = cy; y < cy + ch; y++)
        for (int32_t x = cx; x < cx + cw; x++) {
            uint32_t c = headlesspixel(x, y);
            box += c == 0x101828;
            lit += (c >> 16) > 0xC0 && (c >> 8 & 0xFF) > 0xC0 && (c & 0xFF) > 0xC0;
        }
    EXPECT_GT(box, cw * ch / 2) << "no caption";
    EXPECT_GT(lit, 5) << "no words in the caption";
    // A game that tops out shows the game-over banner after its last frame, watching the end card
    // with the final score instead: the game's frames up to there are the same.
    ASSERT_GE(frames.size(), 2u);
    uint64_t card = frames.back();
    frames.pop_back();
    EXPECT_NE(card, played[frames.size()]);
    ASSERT_LE(frames.size(), played.size());
    ASSERT_GE(frames.size() + 200, played.size());
    played.resize(frames.size());
    size_t differ = 0;
    while (differ < frames.size() && frames[differ] == played[differ])
        differ++;
    EXPECT_EQ(differ, frames.size()) << "frame " << differ << " of " << frames.size() << " differs";
    EXPECT_EQ(readbytes("smash.log"), log) << "watching wrote to smash.log";

    headlessonkeyboard(nullptr);
    fs::current_path(previous);
    fs::remove_all(folder);
}

namespace {

TEST(AppReplay, TheCaptionOfAReplayFile)
{
    fs::path previous = fs::current_path();
    char pattern[] = "/tmp/tessary_caption_XXXXXX";
    fs::path folder = mkdtemp(pattern);
    fs::current_path(folder); // no table here: no name is known
    struct Case {
        const char *path, *date;
        uint32_t score;
    } cases[] = {
        {"/x/replays/1234-56-42a68000-2026-Dec-13_04-48.replay", "2026-Dec-13 04:48", 1234},
        {"0-0-00000000-2026-May-01_23-59.replay", "2026-May-01 23:59", 0},
        {"my game.replay", "", 0},
        {"12-x.replay", "", 0},
    };
    for (const Case &c : cases) {
        ReplayCaption caption = captionforfile(c.path);
        EXPECT_EQ(caption.date, c.date) << c.path;
        EXPECT_EQ(caption.score, c.score) << c.path;
        EXPECT_EQ(caption.name, "") << c.path;
    }
    fs::current_path(previous);
    fs::remove_all(folder);
}

} // namespace

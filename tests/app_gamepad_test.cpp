// The gamepad in a game on the headless display: scripted pad events play the same game as the
// keys they stand for, the stick's dead zone and repeat, Back held to end a game, hot-plugging.
#include "app/play.h"
#include "game/game.h"
#include "gfx/display.h"
#include "gfx/input.h"
#include "gfx/pad.h"
#include "platform/headless.h"
#include "text/text.h"
#include "util/timer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// What the player means in a frame; the script says it with keys, a pad, or both.
enum Intent : uint32_t { left = 1, right = 2, up = 4, down = 8, drop = 16, slow = 32 };

// A fixed player: each piece gets 90 frames: steps sideways, colour cycles, then the drop held;
// Shift/B held over some resolutions. The game ends when the well is full (or by Q at frame 9000).
uint32_t player(int frame)
{
    int piece = frame / 90, c = frame % 90;
    int steps = piece * 7 % 11 - 5, cycles = piece % 3;
    uint32_t want = 0;
    if (c < 2 * (steps < 0 ? -steps : steps) && c % 2 == 0)
        want |= steps < 0 ? left : right;
    if (c >= 24 && c < 24 + 2 * cycles && c % 2 == 0)
        want |= piece % 2 ? up : down;
    if (c >= 30 && c < 80)
        want |= drop;
    if (piece % 4 == 1)
        want |= slow;
    return want;
}

// How a row of the table says each intent: 'k' a key, 'd' the d-pad, 's' the stick, 'f' a face
// button (Y up, X down, A drop, B slow).
struct Voice {
    const char *what;
    char sideways, cycle, drop, slow;
};

void say(const Voice &v, uint32_t want)
{
    auto key = [](int code, bool on) { headlesskey(code, on); };
    auto pad = [](int32_t button, bool on) { headlesspad(button, on); };
    bool l = want & left, r = want & right, u = want & up, d = want & down;
    if (v.sideways == 'k')
        key(VK_LEFT, l), key(VK_RIGHT, r);
    else if (v.sideways == 'd')
        pad(paddpadleft, l), pad(paddpadright, r);
    else
        headlessstick(0, l ? -32768 : r ? 32767 : 0);
    if (v.cycle == 'k')
        key(VK_UP, u), key(VK_DOWN, d);
    else if (v.cycle == 'd')
        pad(paddpadup, u), pad(paddpaddown, d);
    else if (v.cycle == 's')
        headlessstick(1, u ? -32768 : d ? 32767 : 0);
    else
        pad(padY, u), pad(padX, d);
    if (v.drop == 'k')
        key(VK_RETURN, want & drop);
    else
        pad(padA, want & drop);
    if (v.slow == 'k')
        key(VK_SHIFT, want & slow);
    else
        pad(padB, want & slow);
}

std::function<void(int32_t)> script;
void runscript(int32_t reads)
{
    if (script)
        script(reads);
}
// A sixtieth of a second per frame shown, and a microsecond more at every reading within the frame,
// so a key down for one step fires (the repeat needs time to pass between its two readings).
int32_t clockframe = -1;
int32_t readings = 0;
double clockframes()
{
    if (headlessframes() != clockframe) {
        clockframe = headlessframes();
        readings = 0;
    }
    return clockframe / 60.0 + 1e-6 * ++readings;
}

std::string slurp(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Played {
    HighScoreEntry result;
    std::string smashlog;
    std::vector<unsigned char> lastframe;
};

class GamepadGame : public testing::Test {
protected:
    void SetUp() override
    {
        previousdir = std::filesystem::current_path();
        // Each test runs in a folder of its own: ctest runs them side by side.
        std::string pattern = (std::filesystem::path(testing::TempDir()) / "gamepad_gameXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        std::filesystem::current_path(folder);
        static bool fonts = false;
        platformuseheadless(320, 240, headlessboth);
        initgraphics(nullptr, 0, 0, "Tessary", 3, true);
        if (!fonts) {
            loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale");
            derivefont("unitscale:scale=0.685714", "normal");
            fonts = true;
        }
        setfont("normal");
        gettime = clockframes;
        headlessonkeyboard(runscript);
        padreset();
    }
    void TearDown() override
    {
        script = nullptr;
        headlessonkeyboard(nullptr);
        std::filesystem::current_path(previousdir);
        std::filesystem::remove_all(folder);
    }
    // One whole game from a fresh display and seed, driven by the script; smash.log starts empty.
    // before runs on the fresh display, ahead of the game.
    Played play(const std::function<void(int32_t)> &s, bool pad, const std::function<void()> &before = {})
    {
        platformuseheadless(320, 240, headlessboth);
        initgraphics(nullptr, 0, 0, "Tessary", 3, true);
        headlessonkeyboard(runscript);
        padreset();
        std::filesystem::remove("smash.log");
        if (pad) {
            headlesspadplug(true);
            dealwithmessages();
        }
        if (before)
            before();
        clockframe = -1;
        seedrandom(7);
        for (int k = 0; k < 256; k++) {
            keys[k] = 0;
            keyrepeat(k); // the repeat table is the run's: start every game from keys up
        }
        int32_t first = -1;
        script = [&](int32_t reads) {
            if (first < 0)
                first = reads;
            s(reads - first);
        };
        Played p{};
        EXPECT_TRUE(playgame(&p.result));
        script = nullptr;
        p.smashlog = slurp("smash.log");
        int32_t pitch = 0;
        const unsigned char *frame = headlessframe(&pitch);
        if (frame)
            p.lastframe.assign(frame, frame + size_t(pitch) * size_t(screenheight));
        return p;
    }
    std::filesystem::path previousdir, folder;
};

} // namespace

TEST_F(GamepadGame, PadEventsPlayTheSameGameAsTheKeys)
{
    const Voice keyboard{"keys", 'k', 'k', 'k', 'k'};
    auto scripted = [](const Voice &v) {
        return [&v](int32_t f) {
            say(v, player(f));
            headlesskey(VK_Q, f >= 9000 && f < 9005);
        };
    };
    Played bykeys = play(scripted(keyboard), false);
    ASSERT_FALSE(bykeys.smashlog.empty()) << "the scripted game should score";
    ASSERT_LT(bykeys.result.time, 9000 / 60.0f) << "the scripted game should fill the well";

    const Voice voices[] = {
        {"d-pad, A and B", 'd', 'd', 'f', 'f'},
        {"stick across and up and down", 's', 's', 'f', 'f'},
        {"stick across, Y and X", 's', 'f', 'f', 'f'},
        {"arrows with A and B", 'k', 'k', 'f', 'f'},
        {"d-pad with Enter and Shift", 'd', 'd', 'k', 'k'},
    };
    for (const Voice &v : voices) {
        SCOPED_TRACE(v.what);
        Played bypad = play(scripted(v), true);
        EXPECT_EQ(bypad.result.score, bykeys.result.score);
        EXPECT_EQ(bypad.result.smash, bykeys.result.smash);
        EXPECT_EQ(bypad.result.time, bykeys.result.time);
        EXPECT_TRUE(bypad.smashlog == bykeys.smashlog) << "smash.log differs";
        EXPECT_TRUE(bypad.lastframe == bykeys.lastframe) << "the well differs";
    }
    headlesskey(VK_Q, false);
}

TEST_F(GamepadGame, BackEndsTheGameOnlyOnceHeldForASecond)
{
    // Q ends every game at frame 400 that Back has not ended before.
    const float byq = 400 / 60.0f, bysecondhold = 100 / 60.0f + 1.0f;
    struct Case {
        const char *what;
        std::function<bool(int32_t)> back; // held in frame f
        float ends;                        // the game time when the game ends
    } cases[] = {
        {"a stray press", [](int32_t f) { return f >= 100 && f < 110; }, byq},
        {"held just under a second", [](int32_t f) { return f >= 100 && f < 157; }, byq},
        {"held a second", [](int32_t f) { return f >= 100 && f < 200; }, bysecondhold},
        {"held since the screen before", [](int32_t f) { return f < 200; }, byq},
        {"held since before, let go, held again", [](int32_t f) { return f < 20 || (f >= 100 && f < 200); },
         bysecondhold},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Played p = play(
            [&](int32_t f) {
                headlesspad(padback, c.back(f));
                headlesskey(VK_Q, f >= 400 && f < 405);
            },
            true, [&] {
                headlesspad(padback, c.back(0));
                dealwithmessages(); // down, or not, before the game begins
            });
        EXPECT_NEAR(p.result.time, c.ends, 3 / 60.0f);
    }
    headlesskey(VK_Q, false);
}

TEST_F(GamepadGame, APadPulledOutMidGamePausesItAndLetsGoOfEverything)
{
    // The drop is held on the pad when it goes: the game pauses with nothing held. Plugged in
    // again, Start goes on, and Back held for a second ends the game: the paused frames are not
    // play time.
    bool covered = false;
    Played p = play(
        [&](int32_t f) {
            if (f < 30)
                headlesspad(padA, f >= 10);
            if (f == 30)
                headlesspadplug(false);
            if (f == 40) {
                EXPECT_EQ(padcount, 0);
                EXPECT_EQ(padbuttons, 0u);
                EXPECT_FALSE(keydown(VK_RETURN));
                covered = headlesspixel(5 * screenheight / 25, screenheight - 10) == 0x181828;
                headlesspadplug(true);
            }
            headlesspad(padstart, f >= 45 && f < 50);
            headlesspad(padback, f >= 60);
        },
        true);
    EXPECT_TRUE(covered) << "the well is under the pause cover";
    EXPECT_EQ(padremovals, 1u);
    EXPECT_NEAR(p.result.time, 30 / 60.0f + 1.0f + 15 / 60.0f, 4 / 60.0f);
}

// The stick: deflections within the dead zone do nothing; past it the piece moves as a held arrow,
// at the game's own repeat; on the way back the direction holds until well inside the dead zone.
TEST(GamepadStick, DeadZoneHysteresisAndRepeat)
{
    platformuseheadless(64, 48, headlessboth);
    padreset();
    struct Case {
        const char *what;
        std::vector<std::pair<int32_t, int32_t>> moves; // (x, y) in turn
        uint32_t directions;
    } cases[] = {
        {"at rest", {{0, 0}}, 0},
        {"a small nudge", {{9000, 0}, {-10999, 0}, {0, 15000}}, 0},
        {"right past the dead zone", {{16001, 0}}, 1u << paddpadright},
        {"left, then back to halfway", {{-30000, 0}, {-12000, 0}}, 1u << paddpadleft},
        {"right, then back inside", {{30000, 0}, {10000, 0}}, 0},
        {"a flick from right to left", {{30000, 0}, {-30000, 0}}, 1u << paddpadleft},
        {"up", {{0, -20000}}, 1u << paddpadup},
        {"a diagonal moves", {{20000, 20000}}, 1u << paddpadright},
        {"mostly down", {{17000, 25000}}, 1u << paddpaddown},
    };
    for (const Case &c : cases) {
        padreset();
        for (auto [x, y] : c.moves) {
            headlessstick(0, x);
            headlessstick(1, y);
            dealwithmessages();
        }
        EXPECT_EQ(paddirections(), c.directions) << c.what;
    }

    // Held for half a second with short frames, an arrow fires nine times; so does the stick.
    static double clock;
    gettime = [] { return clock; };
    int fired[2] = {};
    for (int way = 0; way < 2; way++) {
        padreset();
        keys[VK_RIGHT] = 0;
        keyrepeat(VK_RIGHT); // keys up: the repeat starts afresh
        clock = 10.0;
        headlessstick(0, way ? 24000 : 0);
        headlesskey(VK_RIGHT, way == 0);
        for (int frame = 0; frame < 100; frame++) {
            clock = 10.0 + (frame + 1) * 0.005;
            dealwithmessages();
            padgamekeys(clock);
            fired[way] += keyrepeat(VK_RIGHT);
        }
        headlesskey(VK_RIGHT, false);
    }
    EXPECT_EQ(fired[0], 9);
    EXPECT_EQ(fired[1], 9);
    padreset();
    dealwithmessages();
    keyrepeat(VK_RIGHT);
}

// Presenting only what changed must not change a pixel: a scripted session (title screen, a game
// with moves, drops and smashes, the high-score screen with a new entry) is played twice on the
// headless display, once presenting and copying only the damaged parts and once the whole screen
// every time, and every frame shown is compared.
#include "app/play.h"
#include "app/title.h"
#include "gfx/damage.h"
#include "gfx/display.h"
#include "gfx/input.h"
#include "platform/headless.h"
#include "scores/upload.h"
#include "text/text.h"
#include "tiles/render.h"
#include "util/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr int32_t W = 640, H = 480;

// Every frame shown, as a hash of all its bytes.
std::vector<size_t> shown;
void keepframe()
{
    int32_t pitch = 0;
    const char *p = reinterpret_cast<const char *>(headlessframe(&pitch));
    shown.push_back(std::hash<std::string_view>{}(std::string_view(p, size_t(pitch) * size_t(H))));
}

// The clock moves on a sixtieth of a second per frame shown; the script runs at every pump with the
// number of pumps since its phase began.
double clockframes() { return headlessframes() / 60.0; }
std::function<void(int)> script;
int32_t pumps = 0, phasestart = 0;
void runscript(int32_t reads)
{
    pumps = reads + 1;
    if (script)
        script(reads - phasestart);
}
void phase(std::function<void(int)> s)
{
    phasestart = pumps;
    script = std::move(s);
}

void key(int code, int frame, int from, int to) { headlesskey(code, frame >= from && frame < to); }

// An upload runs on its own thread: wait for it to fail, so both sessions show the same status.
void awaitupload()
{
    for (int i = 0; i < 1000 && uploadsrunning.load() != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void runscreen(ScoreScreen &s)
{
    TitleEnd end;
    while ((end = scoreframe(&s)) == TitleEnd::goeson) {
    }
    ASSERT_EQ(end, TitleEnd::play);
    closescorescreen(&s);
}

// A table whose rows run past the bottom, so it scrolls: 30 results, then empty slots.
void writetable()
{
    HighScoreEntry *table = loadscores("hiscores.dat");
    for (int i = 0; i < 30; i++) {
        HighScoreEntry e{};
        std::snprintf(e.name, sizeof e.name, "Player %d", i);
        e.score = uint32_t(5000 - 90 * i);
        e.smash = uint32_t(700 - 11 * i);
        e.time = float(60 + 7 * i);
        std::snprintf(e.date, sizeof e.date, "2026-Mar-%02d 1%d:%02d", 1 + i % 28, i % 10, i);
        table[i] = e;
    }
    ASSERT_TRUE(savescores(table, "hiscores.dat"));
}

struct Session {
    std::vector<size_t> frames;
    HighScoreEntry result;
};

// The whole scripted session on a fresh headless display.
void play(int32_t depths, int32_t pitchpad, bool whole, Session &out)
{
    std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "tessary_frames";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
    writetable();

    platformuseheadless(W, H, depths, pitchpad);
    screenwidth = screenheight = 0;
    wholeframes(whole);
    initgraphics(nullptr, 0, 0, "Tessary", 3, true);
    headlessonkeyboard(runscript);
    headlessonframe(keepframe);
    static bool fonts = false;
    if (!fonts) {
        loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale");
        derivefont("unitscale:scale=0.685714", "normal");
        fonts = true;
    }
    setfont("normal");
    seedrandom(11);
    gettime = clockframes;
    colourblind = false;
    typedtext[0] = 0;
    mousex = mousey = 0;
    mousebuttons = 0;
    shown.clear();
    pumps = 0;

    // The title screen: hover a date, scroll down and up by the arrows, toggle the colourblind
    // mode, then Space.
    ScoreScreen s{};
    openscorescreen(&s, nullptr);
    phase([](int f) {
        if (f == 3)
            headlessmouse(W / 3 + 20, 100 + 3 * fontheight + 2, 0);
        if (f == 8)
            headlessmouse(5, H - 95, 1);
        if (f == 20)
            headlessmouse(5, 90, 1);
        if (f == 26)
            headlessmouse(5, 90, 0);
        if (f == 28)
            headlessmouse(W / 2 + 3 * (H / 25), H - 5, 1);
        if (f == 30)
            headlessmouse(W / 2 + 3 * (H / 25), H - 5, 0);
        key(VK_SPACE, f, 36, 38);
    });
    runscreen(s);

    // A game: the piece moves left and right, cycles its colours and is dropped, over and over;
    // Q ends it.
    HighScoreEntry result{};
    std::strcpy(result.name, "Ada");
    phase([](int f) {
        // Round by round, while the piece falls: up to four taps left or right, up to two colour cycles, a drop.
        // A key fires in the second frame it is held.
        int step = f % 56, round = f / 56;
        bool tap = step % 3 < 2;
        key(round % 2 ? VK_LEFT : VK_RIGHT, step, 0, tap && step < 3 * (round % 5) ? 56 : 0);
        key(VK_UP, step, 12, tap && step >= 12 && step < 12 + 3 * (round % 3) ? 56 : 0);
        key(VK_RETURN, step, 16, 56);
        key(VK_Q, f, 1500, 1502);
    });
    ASSERT_TRUE(playgame(&result));
    // The result is dated by the wall clock; both sessions must show the same date.
    std::snprintf(result.date, sizeof result.date, "%s", "2026-Dec-13 05:18");

    // The high-score screen with the result: a name typed and entered, then the entered row
    // pulses, its date is hovered, the table scrolls, and Space.
    phase(nullptr);
    for (int code : {VK_LEFT, VK_RIGHT, VK_UP, VK_RETURN, VK_Q})
        headlesskey(code, false);
    dealwithmessages();
    openscorescreen(&s, &result);
    phase([&s](int f) {
        if (f == 1)
            headlesstype("\bZed");
        key(VK_RETURN, f, 3, 5);
        awaitupload();
        if (f == 10)
            headlessmouse(W / 3 + 20, 100 + 2, 0);
        if (f == 16)
            headlessmouse(5, H - 95, 1);
        if (f == 34)
            headlessmouse(W / 4, 20, 0);
        if (f == 40) // the entered row's date, scrolled into view
            headlessmouse(W / 3 + 20, 100 + (30 - s.scroll) * fontheight + 2, 0);
        key(VK_SPACE, f, 50, 52);
    });
    runscreen(s);

    script = nullptr;
    headlessonkeyboard(nullptr);
    headlessonframe(nullptr);
    wholeframes(false);
    out.frames = shown;
    out.result = result;
}

class Frames : public testing::Test {
protected:
    static void SetUpTestSuite() { setenv("TESSARY_SCORE_SERVER", "127.0.0.1:1", 1); }
    void SetUp() override { previous = std::filesystem::current_path(); }
    void TearDown() override { std::filesystem::current_path(previous); }
    std::filesystem::path previous;
};

TEST_F(Frames, DamageTrackingShowsExactlyWhatWholeFramesShow)
{
    struct Case {
        int32_t depths, pitchpad;
    } cases[] = {{headless24, 0}, {headless32, 0}, {headless24, 13}, {headless32, 40}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "bytes " << (c.depths == headless24 ? 3 : 4) << ", row padding " << c.pitchpad);
        Session damaged, whole;
        play(c.depths, c.pitchpad, false, damaged);
        play(c.depths, c.pitchpad, true, whole);
        // The script must reach what it is there for: smashes, and an entered result.
        EXPECT_GT(damaged.result.score, 0u);
        EXPECT_STREQ(damaged.result.name, "AdZed");
        ASSERT_EQ(damaged.frames.size(), whole.frames.size());
        for (size_t i = 0; i < whole.frames.size(); i++)
            ASSERT_EQ(damaged.frames[i], whole.frames[i]) << "frame " << i << " of " << whole.frames.size();
    }
}

} // namespace

// The gamepad on the title and high-score screen (headless): a name spelt arcade-style arrives in
// hiscores.dat exactly, alone or mixed with typing; browsing with A, Y and the d-pad.
#include "app/title.h"
#include "app/titlepad.h"

#include "gfx/display.h"
#include "gfx/input.h"
#include "gfx/pad.h"
#include "platform/headless.h"
#include "scores/upload.h"
#include "text/text.h"
#include "tiles/render.h"
#include "util/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

double clock = 0.0;
double readclock() { return clock; }

class PadScreen : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("TESSARY_SCORE_SERVER", "127.0.0.1:1", 1); // uploads fail at once
        platformuseheadless(640, 480, headless32);
        initgraphics(nullptr, 0, 0, "Tessary", 3, true);
        loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale");
        derivefont("unitscale:scale=0.685714", "normal");
    }
    void SetUp() override
    {
        previous = std::filesystem::current_path();
        // Each test runs in a folder of its own: ctest runs them side by side.
        std::string pattern = (std::filesystem::path(testing::TempDir()) / "padscreenXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        std::filesystem::current_path(folder);
        std::filesystem::remove("hiscores.dat");
        setfont("normal");
        gettime = readclock;
        clock = 100.0;
        padreset();
        headlesspadplug(true);
        dealwithmessages();
        typedtext[0] = 0;
        colourblind = false;
    }
    void TearDown() override
    {
        if (open)
            closescorescreen(&screen);
        for (int i = 0; i < 500 && uploadsrunning.load() != 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        headlesspadplug(false);
        dealwithmessages();
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    void start(HighScoreEntry *result)
    {
        openscorescreen(&screen, result);
        open = true;
    }
    // One frame, a sixtieth of a second after the last.
    TitleEnd frame()
    {
        clock += 1.0 / 60.0;
        dealwithmessages();
        return scoreframe(&screen);
    }
    // Presses and releases a pad button over two frames.
    void tap(int32_t button)
    {
        headlesspad(button, true);
        TitleEnd end = frame();
        EXPECT_EQ(end, screen.done ? TitleEnd::play : TitleEnd::goeson);
        headlesspad(button, false);
        end = frame();
        EXPECT_EQ(end, screen.done ? TitleEnd::play : TitleEnd::goeson);
    }
    // Plays a script: u d l r b a the pad's up, down, left, right, B and A; text in <...> is typed.
    void play(const std::string &script)
    {
        for (size_t i = 0; i < script.size(); i++) {
            char c = script[i];
            if (c == '<') {
                size_t end = script.find('>', i);
                headlesstype(script.substr(i + 1, end - i - 1).c_str());
                EXPECT_EQ(frame(), TitleEnd::goeson);
                i = end;
                continue;
            }
            int32_t button = c == 'u' ? paddpadup : c == 'd' ? paddpaddown : c == 'l' ? paddpadleft
                           : c == 'r' ? paddpadright : c == 'b' ? padB : c == 'a' ? padA : -1;
            if (button >= 0)
                tap(button);
        }
    }
    std::filesystem::path previous, folder;
    ScoreScreen screen{};
    bool open = false;
};

HighScoreEntry result(const char *name)
{
    HighScoreEntry e{};
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.score = 1234;
    e.smash = 56;
    e.time = 78.5f;
    std::snprintf(e.date, sizeof e.date, "%s", "2026-Dec-13 05:40");
    return e;
}

} // namespace

TEST_F(PadScreen, TheLetterRing)
{
    struct Case {
        int32_t from, step, to;
    } cases[] = {
        {'A', 1, 'B'}, {'Z', 1, 'a'}, {'z', 1, '0'}, {'9', 1, ' '}, {'B', -1, 'A'}, {'a', -1, 'Z'},
        {0, 1, 'A'},   {0, -1, 'Z'},  {' ', -1, '9'}, {'\x7f', 1, 'A'}, // not in the ring: from its start
    };
    for (const Case &c : cases)
        EXPECT_EQ(padletter(c.from, c.step), c.to) << c.from << " " << c.step;
    // Round the whole ring and back to 'A', through drawable characters only, each once.
    int32_t c = 'A', steps = 0;
    std::string seen;
    do {
        EXPECT_EQ(seen.find(char(c)), std::string::npos) << c;
        seen += char(c);
        EXPECT_TRUE(c == ' ' || textwidth(std::string(1, char(c)).c_str()) > 0) << c;
        c = padletter(c, 1);
    } while (c != 'A' && ++steps < 300);
    EXPECT_EQ(c, 'A');
    EXPECT_GT(seen.size(), 94u); // the printable ASCII and Latin-1 letters
    EXPECT_EQ(padletter('A', -1), (unsigned char)seen.back());
}

TEST_F(PadScreen, ANameSpeltWithThePadArrivesInTheTable)
{
    const std::string full(maxnamelength, 'm');
    struct Case {
        std::string start, script, name;
    } cases[] = {
        {"", "uruurd", "ABZ"},             // up on the empty place adds 'A', down adds 'Z'
        {"Ann", "lu", "Ano"},              // back one and up: the last letter changes
        {"", "lllru", "A"},                // left at the start and right at the end go nowhere
        {"Abc", "llb", "Ac"},              // B rubs out the letter at the cursor
        {"Abc", "b", "Ab"},                // ... or at the end the last one
        {"", "<Bo>u", "BoA"},              // the pad goes on after typed letters
        {"Zed", "llu<x>", "Zfdx"},         // typing goes on at the end, whatever the pad's place
        {"Zed", "ll<\b>u", "ZeA"},         // Backspace too; the pad then adds at the end
        {full, "u", full},                 // a full name takes no more
        {full, "ld", full.substr(0, maxnamelength - 1) + "l"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        std::filesystem::remove("hiscores.dat");
        HighScoreEntry r = result(c.start.c_str());
        start(&r);
        ASSERT_TRUE(screen.nameentry);
        play(c.script);
        EXPECT_TRUE(screen.nameentry);
        play("a");
        EXPECT_FALSE(screen.nameentry);
        EXPECT_EQ(r.name, c.name);
        // The file holds the name exactly, with the game's figures, in the first slot.
        HighScoreEntry *table = loadscores(scorefilename);
        HighScoreEntry expected = result(c.name.c_str());
        EXPECT_EQ(std::memcmp(&table[0], &expected, sizeof expected), 0) << table[0].name;
        freescores(table);
        closescorescreen(&screen);
        open = false;
    }
}

TEST_F(PadScreen, HeldButtonsFromTheGameAndHeldDirections)
{
    HighScoreEntry r = result("");
    // A held from the drop that ended the game: it finishes nothing until pressed again.
    headlesspad(padA, true);
    dealwithmessages();
    start(&r);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(frame(), TitleEnd::goeson);
    EXPECT_TRUE(screen.nameentry);
    headlesspad(padA, false);
    EXPECT_EQ(frame(), TitleEnd::goeson);

    // Up held for a second: a letter at once, the next after 0.35 s, then one every 0.09 s (at
    // 0.44, 0.53 ... 0.98 s).
    headlesspad(paddpadup, true);
    for (int i = 0; i < 60; i++) // a second
        EXPECT_EQ(frame(), TitleEnd::goeson);
    headlesspad(paddpadup, false);
    EXPECT_EQ(frame(), TitleEnd::goeson);
    EXPECT_STREQ(r.name, "I"); // 1 + 8 steps from the empty place: A..I
    tap(padA);
    EXPECT_FALSE(screen.nameentry);
    EXPECT_STREQ(r.name, "I");
}

TEST_F(PadScreen, BrowsingWithThePad)
{
    // A held from the game's last drop does not start the next one.
    headlesspad(padA, true);
    dealwithmessages();
    start(nullptr);
    EXPECT_EQ(frame(), TitleEnd::goeson);
    EXPECT_FALSE(screen.done);
    headlesspad(padA, false);
    EXPECT_EQ(frame(), TitleEnd::goeson);

    // Y toggles the colourblind mode once per press.
    headlesspad(padY, true);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(frame(), TitleEnd::goeson);
    EXPECT_TRUE(colourblind);
    headlesspad(padY, false);
    EXPECT_EQ(frame(), TitleEnd::goeson);
    tap(padY);
    EXPECT_FALSE(colourblind);

    // The d-pad and the stick scroll a row a press, and on when held; never above the top.
    tap(paddpaddown);
    tap(paddpaddown);
    EXPECT_EQ(screen.scroll, 2);
    tap(paddpadup);
    EXPECT_EQ(screen.scroll, 1);
    headlessstick(1, -30000);
    for (int i = 0; i < 30; i++)
        EXPECT_EQ(frame(), TitleEnd::goeson);
    headlessstick(1, 0);
    EXPECT_EQ(screen.scroll, 0);
    headlesspad(paddpaddown, true);
    for (int i = 0; i < 30; i++) // half a second: at once, at 0.3 s, then every 0.05 s
        EXPECT_EQ(frame(), TitleEnd::goeson);
    headlesspad(paddpaddown, false);
    EXPECT_EQ(screen.scroll, 5);

    tap(padA);
    EXPECT_TRUE(screen.done);
}

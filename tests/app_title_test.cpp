// The title and high-score screen on the headless display, driven frame by frame with scripted input.
#include "app/title.h"

#include "gfx/display.h"
#include "gfx/input.h"
#include "platform/backend.h"
#include "platform/headless.h"
#include "scores/upload.h"
#include "sound/sound.h"
#include "text/text.h"
#include "tiles/render.h"
#include "tiles/tileset.h"
#include "util/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int32_t W = 640, H = 480;

HighScoreEntry entry(uint32_t score, uint32_t smash, float time, const char *name)
{
    HighScoreEntry e;
    std::memset(&e, 0, sizeof e);
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.score = score;
    e.smash = smash;
    e.time = time;
    std::snprintf(e.date, sizeof e.date, "%s", "2026-Dec-12 17:30");
    return e;
}

// A clock stopped where the pulsing row is brightest: sin(5t) = 1.
double peakclock() { return M_PI / 10.0; }

int red(uint32_t c) { return (int)(c >> 16 & 0xFF); }
int green(uint32_t c) { return (int)(c >> 8 & 0xFF); }
int blue(uint32_t c) { return (int)(c & 0xFF); }

// True when some pixel of the last frame in [x0, x1) x [y0, y1) satisfies the test.
bool anypixel(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const std::function<bool(uint32_t)> &test)
{
    for (int32_t y = y0; y < y1; y++)
        for (int32_t x = x0; x < x1; x++)
            if (test(headlesspixel(x, y)))
                return true;
    return false;
}

class ScreenTest : public testing::Test {
protected:
    std::string folder, oldfolder;
    ScoreScreen screen{};
    bool open = false;

    static void SetUpTestSuite()
    {
        // Uploads go to a port where nobody listens, so they fail at once.
        setenv("TESSARY_SCORE_SERVER", "127.0.0.1:1", 1);
        platformuseheadless(W, H, headless32);
        initgraphics(nullptr, 0, 0, "Tessary", 3, true);
        loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale");
        char spec[64];
        std::snprintf(spec, sizeof spec, "unitscale:scale=%lg", H / 700.0);
        derivefont(spec, "normal");
        derivefont("unitscale:scale=0.2", "tiny");
    }

    void SetUp() override
    {
        char pattern[] = "/tmp/tessary_screenXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        oldfolder = here;
        ASSERT_EQ(chdir(folder.c_str()), 0);
        setfont("normal");
        for (int code : {VK_RETURN, VK_SPACE, VK_Q, VK_ESCAPE})
            headlesskey(code, false);
        // Park the pointer away from everything clickable, buttons up.
        headlessmouse(W / 4, 10, 0);
        dealwithmessages();
        typedtext[0] = 0;
        colourblind = false;
        gettime = peakclock;
    }

    void TearDown() override
    {
        if (open)
            closescorescreen(&screen);
        // Let started uploads finish before the folder and the program go away.
        for (int i = 0; i < 500 && uploadsrunning.load() != 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(chdir(oldfolder.c_str()), 0);
        std::string command = "rm -rf '" + folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    void start(HighScoreEntry *result)
    {
        openscorescreen(&screen, result);
        open = true;
    }
    TitleEnd frame() { return scoreframe(&screen); }
    // Pumps once so that queued input reaches the input state, then runs a frame.
    TitleEnd pumpandframe()
    {
        dealwithmessages();
        return frame();
    }

    void savetable(const HighScoreEntry *entries)
    {
        HighScoreEntry *table = loadscores(scorefilename);
        std::memcpy(table, entries, scoreslots * sizeof(HighScoreEntry));
        ASSERT_TRUE(savescores(table, scorefilename));
    }

    int32_t rowtop(int i) { return (i - screen.scroll) * fontheight + 100; }
};

} // namespace

TEST_F(ScreenTest, StartUpGoesStraightToBrowsing)
{
    uploadstatus = 3;
    start(nullptr);
    EXPECT_FALSE(screen.nameentry);
    EXPECT_EQ(uploadstatus.load(), 0);
    EXPECT_EQ(frame(), TitleEnd::goeson);
    // The browsing line, white, along the bottom edge.
    int32_t fh = fontheight;
    EXPECT_TRUE(anypixel(0, H - fh, W / 2, H, [](uint32_t c) { return red(c) > 100 && red(c) == green(c) && green(c) == blue(c); }));
    // Fifty "-- Nobody --" rows, and the file is written when the screen is left.
    for (int i = 0; i < scoreslots; i++)
        EXPECT_STREQ(screen.table[i].name, "-- Nobody --");
    closescorescreen(&screen);
    open = false;
    struct stat st;
    ASSERT_EQ(stat(scorefilename, &st), 0);
    EXPECT_EQ(st.st_size, scorefilebytes);
    EXPECT_EQ(tileset, nullptr);
}

TEST_F(ScreenTest, NameEntryEdits)
{
    const std::string fortyeight(48, 'm'), fortynine(49, 'm');
    struct Case {
        std::string start, typed, expected;
    } cases[] = {
        {"Ann", "\bx", "Anx"},
        {"", "\b\bab\b", "a"},
        {"", std::string(60, 'a'), std::string(49, 'a')},
        {fortyeight, "xyz", fortyeight + "x"},
        {fortynine, "\bq", fortyeight + "q"},
        {"", "a\x01\x1f\t\n\r\x7f\x80\xe9\xff" "b", "ab"}, // control codes and broken UTF-8 are dropped
        {"", " ~", " ~"},
        // Typed UTF-8: U+00A0..U+00FF become their Latin-1 bytes; other characters are dropped.
        {"Zo", "\xc3\xab", "Zo\xeb"},
        {"", "\xc2\xa0\xc3\xbf\xc2\x9f\xe2\x82\xac\xf0\x9f\x98\x80" "a", "\xa0\xff" "a"},
        {fortyeight, "\xc3\xa9\xc3\xa9", fortyeight + "\xe9"},
    };
    HighScoreEntry result = entry(100, 1, 10.f, "");
    for (const Case &c : cases) {
        std::snprintf(result.name, sizeof result.name, "%s", c.start.c_str());
        start(&result);
        ASSERT_TRUE(screen.nameentry);
        headlesstype(c.typed.c_str());
        EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
        EXPECT_EQ(std::string(result.name), c.expected) << c.typed;
        EXPECT_EQ(typedtext[0], 0);
        // Q and Space are letters while a name is typed: the screen stays.
        headlesskey(VK_Q, true);
        headlesskey(VK_SPACE, true);
        EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
        EXPECT_FALSE(screen.done);
        headlesskey(VK_Q, false);
        headlesskey(VK_SPACE, false);
        closescorescreen(&screen);
        open = false;
    }
    // A character whose bytes arrive in two frames is taken whole once the last one is there.
    std::snprintf(result.name, sizeof result.name, "%s", "Zo");
    start(&result);
    headlesstype("\xc3");
    EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    EXPECT_STREQ(result.name, "Zo");
    headlesstype("\xab");
    EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    EXPECT_STREQ(result.name, "Zo\xeb");
    EXPECT_EQ(typedtext[0], 0);
}

TEST_F(ScreenTest, EnterInsertsOnceSavesAndThePulsingRowFollows)
{
    HighScoreEntry table[scoreslots];
    for (int i = 0; i < scoreslots; i++)
        table[i] = entry(1000 - 10 * i, 0, 60.f, "Old");
    savetable(table);

    HighScoreEntry result = entry(975, 2, 30.f, "Zed");
    start(&result);
    ASSERT_TRUE(screen.nameentry);
    headlesstype("\bo");
    headlesskey(VK_RETURN, true);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    headlesskey(VK_RETURN, false);
    EXPECT_FALSE(screen.nameentry);
    EXPECT_STREQ(result.name, "Zeo");

    int copies = 0, slot = -1;
    for (int i = 0; i < scoreslots; i++)
        if (std::memcmp(&screen.table[i], &result, sizeof result) == 0)
            copies++, slot = i;
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(slot, 3);

    // Saved at once: the file holds the new row.
    HighScoreEntry *saved = loadscores(scorefilename);
    EXPECT_EQ(std::memcmp(saved, screen.table, scoreslots * sizeof(HighScoreEntry)), 0);
    freescores(saved);

    // The new row is framed by two bright grey lines; its neighbours are not.
    EXPECT_EQ(frame(), TitleEnd::goeson);
    int32_t fh = fontheight, x = W / 2 + 2;
    for (int32_t y : {rowtop(slot) - 1, rowtop(slot) + fh - 1}) {
        uint32_t c = headlesspixel(x, y);
        EXPECT_TRUE(red(c) >= 250 && red(c) == green(c) && green(c) == blue(c)) << y << " " << std::hex << c;
    }
    EXPECT_EQ(headlesspixel(x, rowtop(slot + 1) + fh - 1), 0u);
    EXPECT_EQ(headlesspixel(x, rowtop(slot - 1) - 1), 0u);

    // Browsing now: typing goes nowhere.
    headlesstype("abc");
    EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    EXPECT_STREQ(result.name, "Zeo");
}

TEST_F(ScreenTest, WhoMayEnterAName)
{
    HighScoreEntry table[scoreslots];
    for (int i = 0; i < scoreslots; i++)
        table[i] = entry(1000 - 10 * i, 5, 60.f, "Old"); // slot 49 is (510, 5, 60)
    savetable(table);
    struct Case {
        HighScoreEntry result;
        bool offered, inserted;
    } cases[] = {
        {entry(509, 99, 1.f, "Low"), false, false},
        {entry(510, 4, 1.f, "Tie"), true, false},   // ties on score, loses on best smash
        {entry(510, 5, 59.f, "Fast"), true, true},
    };
    for (Case &c : cases) {
        start(&c.result);
        EXPECT_EQ(screen.nameentry, c.offered) << c.result.name;
        headlesskey(VK_RETURN, true);
        EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
        headlesskey(VK_RETURN, false);
        bool found = false;
        for (int i = 0; i < scoreslots; i++)
            found = found || std::memcmp(&screen.table[i], &c.result, sizeof c.result) == 0;
        EXPECT_EQ(found, c.inserted) << c.result.name;
        closescorescreen(&screen);
        open = false;
        savetable(table);
    }
}

TEST_F(ScreenTest, ScrollStopsAtBothEnds)
{
    start(nullptr);
    EXPECT_EQ(frame(), TitleEnd::goeson);
    int32_t fh = fontheight;
    // Rows of the normal font do not all fit between y = 100 and H - 100 here.
    ASSERT_GT(scoreslots * fh + 100, H - 100);
    int32_t last = 0;
    while ((scoreslots - last) * fh + 100 > H - 100)
        last++;

    headlessmouse(5, H - 90, 1); // held on the down arrow
    for (int i = 0; i < last + 10; i++)
        EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    EXPECT_EQ(screen.scroll, last);
    headlessmouse(5, 90, 1); // held on the up arrow
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    EXPECT_EQ(screen.scroll, last - 3);
    for (int i = 0; i < last + 10; i++)
        EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    EXPECT_EQ(screen.scroll, 0);
    headlessmouse(5, H - 90, 0); // hovering without a button does nothing
    EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    EXPECT_EQ(screen.scroll, 0);

    // With a font small enough for all fifty rows the down arrow never scrolls.
    closescorescreen(&screen);
    setfont("tiny");
    start(nullptr);
    headlessmouse(5, H - 90, 1);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    ASSERT_LE(scoreslots * fontheight + 100, H - 100);
    EXPECT_EQ(screen.scroll, 0);
    headlessmouse(5, H - 90, 0);
    dealwithmessages();
}

TEST_F(ScreenTest, ColourblindTogglesOncePerClick)
{
    start(nullptr);
    EXPECT_EQ(frame(), TitleEnd::goeson);
    int32_t cell = screen.cell;
    const Tile *before = tileset->tiles[1];
    std::vector<unsigned char> colourtile(before, before + 2 + 3 * cell * cell);

    int32_t px, py, pw, ph, line;
    colourblindpreview(&screen, &px, &py, &pw, &ph, &line);
    int32_t x = px + 2 * cell, y = py + cell / 2; // on the preview gems
    for (int click = 1; click <= 3; click++) {
        headlessmouse(x, y, 1);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
        EXPECT_EQ(colourblind, click % 2 == 1) << click;
        headlessmouse(x, y, 0);
        EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
        EXPECT_EQ(colourblind, click % 2 == 1) << click;
        if (click == 1) {
            // The red gem lost its colour at once.
            EXPECT_NE(std::memcmp(tileset->tiles[1], colourtile.data(), colourtile.size()), 0);
        }
    }
    // A press beside the gems changes nothing.
    headlessmouse(px + pw + cell / 2, y, 1);
    EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    headlessmouse(px + pw + cell / 2, y, 0);
    EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    EXPECT_TRUE(colourblind);
    // A tap, pressed and let go between two frames, toggles once too.
    headlessmouse(x, y, 1);
    headlessmouse(x, y, 0);
    EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    EXPECT_FALSE(colourblind);
    EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    EXPECT_FALSE(colourblind);
    colourblind = false;
}

TEST_F(ScreenTest, TheColourblindGemsFitBesideTheBottomLineAtEverySize)
{
    // From the smallest window to wide and square ones, the gems stay on the screen, off the key
    // help along the bottom, and a tap on them still toggles the mode.
    const PlatformMode sizes[] = {{640, 480}, {800, 600}, {1000, 1000}, {1024, 768}, {2560, 1080}, {3840, 2160}};
    for (PlatformMode size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        platformuseheadless(size.width, size.height, headless32);
        initgraphics(nullptr, 0, 0, "Tessary", 3, true);
        usescreenfont();
        colourblind = false;
        start(nullptr);
        int32_t x, y, w, h, line;
        colourblindpreview(&screen, &x, &y, &w, &h, &line);
        EXPECT_GE(x, 0);
        EXPECT_LE(x + w, size.width);
        EXPECT_LE(y + h, size.height);
        setfont(":");
        bool beside = x >= line, above = y + h <= size.height - fontheight;
        EXPECT_TRUE(beside || above) << "gems from x " << x << " over a line " << line << " wide";
        headlessmouse(x + w / 2, y + h / 2, 1);
        headlessmouse(x + w / 2, y + h / 2, 0);
        EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
        EXPECT_TRUE(colourblind);
        closescorescreen(&screen);
        open = false;
    }
    colourblind = false;
    platformuseheadless(W, H, headless32);
    initgraphics(nullptr, 0, 0, "Tessary", 3, true);
    usescreenfont();
}

TEST_F(ScreenTest, UploadStatusTexts)
{
    start(nullptr);
    // Text is screen-blended over black, so a channel the colour lacks stays at (nearly) 0.
    auto off = [](int v) { return v <= 2; };
    struct Case {
        int status;
        std::function<bool(uint32_t)> hue; // the colour of the status text
    } cases[] = {
        {0, [](uint32_t) { return false; }},
        {1, [&](uint32_t c) { return off(red(c)) && green(c) > 100 && green(c) == blue(c); }},
        {2, [&](uint32_t c) { return off(red(c)) && green(c) > 100 && off(blue(c)); }},
        {3, [&](uint32_t c) { return red(c) > 100 && off(green(c)) && off(blue(c)); }},
    };
    for (const Case &c : cases) {
        uploadstatus = c.status;
        EXPECT_EQ(frame(), TitleEnd::goeson);
        int32_t fh = fontheight;
        bool drawn = anypixel(2 * W / 3, 0, W, fh, c.hue);
        EXPECT_EQ(drawn, c.status != 0) << c.status;
        // Nothing of another colour shows up there.
        auto other = [&](uint32_t p) {
            bool lit = !off(red(p)) || !off(green(p)) || !off(blue(p));
            bool samehue = c.status == 1 ? off(red(p)) && green(p) == blue(p)
                         : c.status == 2 ? off(red(p)) && off(blue(p))
                         : c.status == 3 ? off(green(p)) && off(blue(p)) : false;
            return lit && !samehue;
        };
        EXPECT_FALSE(anypixel(2 * W / 3, 0, W, fh, other)) << c.status;
    }
    uploadstatus = 0;
}

TEST_F(ScreenTest, KeysStillDownFromTheGameCountOnlyAfterARelease)
{
    struct Case {
        const char *what;
        int key;
        bool qualifies; // a result to enter, or the table at start-up
    } cases[] = {
        {"Enter held into name entry", VK_RETURN, true},
        {"Space held into the table", VK_SPACE, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        HighScoreEntry result = entry(100, 1, 10.f, "Ann");
        headlesskey(c.key, true);
        start(c.qualifies ? &result : nullptr);
        ASSERT_EQ(screen.nameentry, c.qualifies);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
        EXPECT_EQ(screen.nameentry, c.qualifies); // the prompt stays up
        EXPECT_FALSE(screen.done);                // the table stays up
        headlesskey(c.key, false);
        EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
        headlesskey(c.key, true);
        EXPECT_EQ(pumpandframe(), c.qualifies ? TitleEnd::goeson : TitleEnd::play);
        headlesskey(c.key, false);
        EXPECT_FALSE(screen.nameentry); // a new press counts
        EXPECT_EQ(screen.done, !c.qualifies);
        closescorescreen(&screen);
        open = false;
    }
}

namespace {
// Red text (the save failure) somewhere in the second line of text, right half.
bool redline()
{
    int32_t fh = fontheight;
    return anypixel(W / 2, fh, W, 2 * fh, [](uint32_t c) { return red(c) > 100 && green(c) < 20 && blue(c) < 20; });
}
} // namespace

TEST_F(ScreenTest, AFailedSaveIsShownAndTheRowKept)
{
    struct Case {
        const char *what;
        std::function<bool()> block; // false: cannot be arranged here
        const char *reason;
        std::function<void()> unblock;
    } cases[] = {
        {"read-only folder", [&] { return geteuid() != 0 && chmod(folder.c_str(), 0555) == 0; }, "Permission denied",
         [&] { chmod(folder.c_str(), 0755); }},
        {"the file's name taken by a folder", [] { return mkdir(scorefilename, 0755) == 0; }, "Is a directory",
         [] { rmdir(scorefilename); }},
        {"no room for the file",
         [] {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit small{100, RLIM_INFINITY};
             return setrlimit(RLIMIT_FSIZE, &small) == 0;
         },
         "File too large",
         [] {
             rlimit big{RLIM_INFINITY, RLIM_INFINITY};
             setrlimit(RLIMIT_FSIZE, &big);
             std::signal(SIGXFSZ, SIG_DFL);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.block()) {
            std::printf("skipped: %s (running as root)\n", c.what);
            continue;
        }
        HighScoreEntry result = entry(100, 1, 10.f, "Ann");
        start(&result);
        EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
        EXPECT_FALSE(redline());
        headlesskey(VK_RETURN, true);
        EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
        headlesskey(VK_RETURN, false);
        EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
        c.unblock();
        EXPECT_EQ(std::string(screen.savefailure), std::string("Could not save the high scores: ") + c.reason);
        EXPECT_TRUE(redline());
        for (int i = 0; i < 500 && uploadstatus.load() == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_NE(uploadstatus.load(), 0); // the upload went ahead
        EXPECT_EQ(std::memcmp(&screen.table[0], &result, sizeof result), 0);
        struct stat st;
        EXPECT_NE(stat(scorefilename, &st) == 0 && S_ISREG(st.st_mode), true);
        closescorescreen(&screen);
        open = false;
        std::remove(scorefilename);
    }
}

TEST_F(ScreenTest, WheelAndPagingKeysScroll)
{
    start(nullptr);
    EXPECT_EQ(frame(), TitleEnd::goeson);
    int32_t fh = fontheight, page = (H - 200) / fh - 1, last = scoreslots - (H - 200) / fh;
    ASSERT_GT(page, 6);
    ASSERT_GT(last, 6 + page);
    struct Step {
        const char *what;
        int key;       // pressed for two frames (0: none)
        int wheel;     // wheel distance turned (120 a notch, positive away from the player)
        int32_t scroll;
    } steps[] = {
        {"a notch towards the player", 0, -120, 3},
        {"half a notch does nothing yet", 0, -60, 3},
        {"the other half", 0, -60, 6},
        {"Page Down", VK_NEXT, 0, 6 + page},
        {"Page Up", VK_PRIOR, 0, 6},
        {"End", VK_END, 0, last},
        {"the wheel stops at the end", 0, -1200, last},
        {"two notches away", 0, 240, last - 6},
        {"Home", VK_HOME, 0, 0},
        {"Page Up at the top", VK_PRIOR, 0, 0},
        {"the wheel stops at the top", 0, 1200, 0},
    };
    for (const Step &st : steps) {
        if (st.wheel)
            headlessmessage(WM_MOUSEWHEEL, uintptr_t(uint16_t(int16_t(st.wheel))) << 16, (10 << 16) | (W / 4));
        if (st.key)
            headlesskey(st.key, true);
        EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
        EXPECT_EQ(pumpandframe(), TitleEnd::goeson); // a held key moves once
        if (st.key)
            headlesskey(st.key, false);
        EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
        EXPECT_EQ(screen.scroll, st.scroll) << st.what;
    }
}

TEST_F(ScreenTest, ArrowsAndClippedNames)
{
    HighScoreEntry table[scoreslots];
    for (int i = 0; i < scoreslots; i++)
        table[i] = entry(1000 - 10 * i, 0, 60.f, "Old");
    table[0] = entry(1000, 0, 60.f, std::string(49, 'W').c_str());
    savetable(table);
    start(nullptr);
    EXPECT_EQ(frame(), TitleEnd::goeson);
    auto white = [](uint32_t c) { return c == 0xffffff; };
    EXPECT_TRUE(anypixel(1, 81, 19, 99, white));          // the up arrow
    EXPECT_TRUE(anypixel(1, H - 99, 19, H - 81, white));  // the down arrow
    EXPECT_EQ(headlesspixel(2, 82), 0x505050u);           // grey round it
    // The long name ends before the date column; the date is drawn whole.
    int32_t fh = fontheight, y = rowtop(0);
    auto lit = [](uint32_t c) { return c != 0; };
    EXPECT_TRUE(anypixel(100, y, W / 3, y + fh, lit));
    EXPECT_FALSE(anypixel(W / 3, y, W / 2 - textwidth("2026-Dec-12") - 2, y + fh, lit));
    EXPECT_EQ(std::strlen(screen.table[0].name), 49u); // the stored name is whole
}

namespace {
// Space stays down for the first reads of the keyboard, then comes up.
int spacereads;
PlatformBackend scripted;
void scriptedkeyboard(unsigned char k[256])
{
    headlessbackend.keyboard(k);
    if (spacereads > 0) {
        spacereads--;
        k[VK_SPACE] = 0x80;
    }
}
} // namespace

TEST_F(ScreenTest, SpaceStartsAndIsWaitedOut)
{
    start(nullptr);
    headlesskey(VK_SPACE, true);
    EXPECT_EQ(pumpandframe(), TitleEnd::play);
    EXPECT_TRUE(screen.done);
    headlesskey(VK_SPACE, false);

    scripted = headlessbackend;
    scripted.keyboard = scriptedkeyboard;
    const PlatformBackend *old = platformbackend;
    platformbackend = &scripted;
    spacereads = 5;
    int framesbefore = headlessframes();
    closescorescreen(&screen);
    open = false;
    platformbackend = old;
    EXPECT_EQ(spacereads, 0);     // every read with Space down was waited out
    EXPECT_FALSE(keydown(VK_SPACE));
    EXPECT_EQ(headlessframes(), framesbefore); // waiting shows nothing
    struct stat st;
    EXPECT_EQ(stat(scorefilename, &st), 0);
}

TEST_F(ScreenTest, LeavingTheProgram)
{
    struct Case {
        const char *what;
        int key;
        bool quitmessage;
        TitleEnd end;
    } cases[] = {
        {"Q", VK_Q, false, TitleEnd::quit},
        {"Escape", VK_ESCAPE, false, TitleEnd::quit},
        {"quit message", 0, true, TitleEnd::close},
    };
    for (const Case &c : cases) {
        start(nullptr);
        if (c.key)
            headlesskey(c.key, true);
        dealwithmessages();
        if (c.quitmessage)
            headlessquit();
        EXPECT_EQ(frame(), c.end) << c.what;
        if (c.key)
            headlesskey(c.key, false);
        closescorescreen(&screen);
        open = false;
    }
    // Escape ends the program during name entry too.
    HighScoreEntry result = entry(5, 0, 1.f, "");
    start(&result);
    headlesskey(VK_ESCAPE, true);
    EXPECT_EQ(pumpandframe(), TitleEnd::quit);
    headlesskey(VK_ESCAPE, false);
}

TEST(ScreenEndTest, ScoreScreenSaysHowItEnded)
{
    char folder[] = "/tmp/tessary_screenendXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(folder), 0);
    platformuseheadless(W, H, headless32);
    initgraphics(nullptr, 0, 0, "Tessary", 3, true);
    loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale");
    struct Case {
        int key;
        TitleEnd end;
    } cases[] = {{VK_Q, TitleEnd::quit}, {VK_ESCAPE, TitleEnd::quit}, {0, TitleEnd::close}};
    for (const Case &c : cases) {
        if (c.key)
            headlesskey(c.key, true);
        else
            headlessquit();
        EXPECT_EQ(scorescreen(nullptr), c.end) << c.key;
        if (c.key)
            headlesskey(c.key, false);
        dealwithmessages();
    }
    EXPECT_EQ(chdir(here), 0);
    EXPECT_EQ(std::system((std::string("rm -rf '") + folder + "'").c_str()), 0);
}

// On a screen taller than 700 pixels the fixed distances grow with the text, so the table starts
// lower and the arrows are larger, in proportion to the height.
TEST(ScreenLayoutTest, TallScreensScaleTheFixedDistances)
{
    char folder[] = "/tmp/tessary_screentallXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(folder), 0);
    platformuseheadless(2000, 1400, headless32);
    initgraphics(nullptr, 0, 0, "Tessary", 3, true);
    loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale");
    derivefont("unitscale:scale=2", "normal");
    setfont("normal");
    headlessmouse(1000, 10, 0);
    dealwithmessages();
    ScoreScreen screen{};
    openscorescreen(&screen, nullptr);
    EXPECT_EQ(scoreframe(&screen), TitleEnd::goeson);
    auto blue = [](uint32_t c) { return (c & 0xFF) > 0x80 && ((c >> 16) & 0xFF) < 0x20; };
    EXPECT_FALSE(anypixel(0, 100, 30, 199, blue)); // no place number above y = 200
    EXPECT_TRUE(anypixel(0, 200, 30, 240, blue));  // "1." on the first row
    EXPECT_EQ(headlesspixel(2, 162), 0x505050u);    // the up arrow, 36 pixels square from (2, 162)
    EXPECT_EQ(headlesspixel(37, 197), 0x505050u);
    EXPECT_NE(headlesspixel(39, 199), 0x505050u);
    closescorescreen(&screen);
    EXPECT_EQ(chdir(here), 0);
    EXPECT_EQ(std::system((std::string("rm -rf '") + folder + "'").c_str()), 0);
}

TEST_F(ScreenTest, SoundsOfTypingEnteringAndTheUpload)
{
    HighScoreEntry result = entry(100, 1, 10.f, "");
    start(&result);
    headlessclearsounds();
    // Every change to the name clicks; what changes nothing (a control code, Backspace on nothing
    // left) is silent. M is a letter here, not the mute.
    headlesstype("\bAb\x01\b");
    headlesskey(VK_M, true);
    EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    headlesskey(VK_M, false);
    EXPECT_FALSE(soundmuted());
    headlesskey(VK_RETURN, true);
    EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    headlesskey(VK_RETURN, false);
    // The upload goes where nobody listens; its failure is heard once, when the screen shows it.
    for (int i = 0; i < 500 && uploadsrunning.load() != 0; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(uploadstatus.load(), 3);
    EXPECT_EQ(frame(), TitleEnd::goeson);
    EXPECT_EQ(frame(), TitleEnd::goeson);
    std::vector<std::string> heard;
    for (int i = 0; i < headlesssoundcount(); i++)
        heard.push_back(headlesssound(i).name);
    EXPECT_EQ(heard, (std::vector<std::string>{"type", "type", "type", "entered", "uploadfailed"}));

    // Browsing, M mutes and unmutes, once per press.
    for (bool down : {true, true, false, true}) {
        headlesskey(VK_M, down);
        EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    }
    EXPECT_FALSE(soundmuted());
    headlesskey(VK_M, false);
    EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    headlesskey(VK_M, true);
    EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    EXPECT_TRUE(soundmuted());
    headlesskey(VK_M, false);
    EXPECT_EQ(pumpandframe(), TitleEnd::goeson);
    setmuted(false);
}

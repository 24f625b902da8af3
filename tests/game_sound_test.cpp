// The sounds a game asks for, recorded by the headless backend: a scripted piece moved, dropped and
// landed into a two-pass smash, and the sound of every square effect.
#include "game/game.h"
#include "game_fixture.h"
#include "platform/headless.h"
#include "sound/sound.h"

#include <string>

using namespace gametest;

namespace {

struct GameSound : testing::Test {
    GameState s{};
    void SetUp() override
    {
        screenheight = 600;
        useclock();
        releaseallkeys();
        seedrandom(1);
        platformuseheadless();
        headlessclearsounds();
        s = newgame(12, 25);
    }
    void TearDown() override { freegame(s); }

    std::vector<std::string> names()
    {
        std::vector<std::string> n;
        for (int32_t i = 0; i < headlesssoundcount(); i++)
            n.push_back(headlesssound(i).name);
        return n;
    }
    // Runs steps of dt seconds on the fixture's clock until done says so (at most limit steps).
    template <typename Done> void stepuntil(Done done, double dt = 1.0 / 60, int limit = 2000)
    {
        for (int i = 0; i < limit && !done(); i++) {
            now += dt;
            gamestep(s, dt);
        }
    }
};

} // namespace

TEST_F(GameSound, MoveDropLandAndEveryPassOfTheSmash)
{
    // Column 5 holds yellow, yellow, red; the piece (red, red, yellow) lands on them, the reds burst
    // in pass 1 and the yellow falls onto the other two for pass 2.
    setboard(s, {"....1......", "....2......", "....2......"});
    stepuntil([&] { return s.piecey >= 0 && (s.piece[0] | s.piece[1] | s.piece[2]) != 0; });
    s.piece[0] = 1, s.piece[1] = 1, s.piece[2] = 2;
    headlessclearsounds();

    press(VK_LEFT, true);
    stepuntil([&] { return s.piecex == 5; });
    press(VK_LEFT, false);
    press(VK_RETURN, true);
    stepuntil([&] { return s.piecey < 0; });
    press(VK_RETURN, false);
    stepuntil([&] { return s.piecey >= 0; });

    EXPECT_EQ(names(), (std::vector<std::string>{"move", "drop", "land", "pass1", "pass2"}));
    ASSERT_EQ(headlesssoundcount(), 5);
    float left = columnpan(5, 12);
    EXPECT_LT(left, 0.0f);
    for (int i : {0, 1, 2})
        EXPECT_FLOAT_EQ(headlesssound(i).pan, left) << i;
    for (int i = 1; i < 5; i++)
        EXPECT_GT(headlesssound(i).time, headlesssound(i - 1).time) << i;
    EXPECT_EQ(s.chain, 3); // the third pass found nothing and was not heard
}

TEST_F(GameSound, EachSquareEffectHasItsSound)
{
    for (int v = 1; v <= 8; v++) {
        GameState g = newgame(12, 25);
        setboard(g, {std::string(1, (char)('0' + v)) + std::string(1, (char)('0' + v)),
                     std::string(1, (char)('0' + v)) + std::string(1, (char)('0' + v))});
        g.piecey = -1;
        headlessclearsounds();
        now += 0.1;
        gamestep(g, 0.1);
        std::vector<std::string> expected{"square" + std::to_string(v)};
        if (v == 1)
            expected.push_back("multiplier"); // the red square raises it by 4
        expected.push_back("pass1");
        EXPECT_EQ(names(), expected) << v;
        EXPECT_FLOAT_EQ(headlesssound(0).pan, -1.0f + 2.0f / 11) << v;
        freegame(g);
    }
}

TEST_F(GameSound, SoundsAreSkippedWhereNothingHappens)
{
    stepuntil([&] { return s.piecey >= 0 && (s.piece[0] | s.piece[1] | s.piece[2]) != 0; });
    headlessclearsounds();
    // Cycling sounds each time; moving into the wall does not; the drop sounds once per press.
    press(VK_UP, true);
    now += 1.0 / 60, gamestep(s, 1.0 / 60);
    press(VK_UP, false);
    s.piecex = 1;
    press(VK_LEFT, true);
    now += 1.0 / 60, gamestep(s, 1.0 / 60);
    press(VK_LEFT, false);
    press(VK_RETURN, true);
    for (int i = 0; i < 3; i++)
        now += 0.001, gamestep(s, 0.001);
    EXPECT_EQ(names(), (std::vector<std::string>{"cycle", "drop"}));
}

TEST(SoundLevel, VolumeAndMuteReachThePlays)
{
    platformuseheadless();
    struct Case {
        int32_t volume;
        bool muted;
        float heard;
    } cases[] = {{70, false, 0.7f}, {100, false, 1.0f}, {0, false, 0.0f}, {150, false, 1.0f},
                 {-5, false, 0.0f}, {100, true, 0.0f}};
    for (const Case &c : cases) {
        setvolume(c.volume);
        setmuted(c.muted);
        headlessclearsounds();
        playsound("land", 1.0f, 0.0f);
        playsound("move", 0.5f, 0.0f);
        EXPECT_FLOAT_EQ(headlesssound(0).volume, c.heard) << c.volume;
        EXPECT_FLOAT_EQ(headlesssound(1).volume, 0.5f * c.heard) << c.volume;
        EXPECT_EQ(soundvolume(), c.volume < 0 ? 0 : (c.volume > 100 ? 100 : c.volume));
    }
    setvolume(70);
    setmuted(false);
    // The M key switches the mute once per press.
    for (bool down : {true, true, false, true, false})
        mutekey(down);
    EXPECT_FALSE(soundmuted());
    mutekey(true);
    EXPECT_TRUE(soundmuted());
    mutekey(false);
    setmuted(false);
    // Passes past the last chime sound the highest.
    headlessclearsounds();
    for (int pass : {1, 2, 16, 17, 100, 0})
        playpass(pass);
    std::vector<std::string> heard;
    for (int i = 0; i < headlesssoundcount(); i++)
        heard.push_back(headlesssound(i).name);
    EXPECT_EQ(heard, (std::vector<std::string>{"pass1", "pass2", "pass16", "pass16", "pass16", "pass1"}));
}

// The game's face of the platform's sound output: the sound names, the volume and the mute.
#include "sound/sound.h"

#include "platform/platform.h"
#include "sound/synth.h"
#include "util/settings.h"

#include <cstdio>
#include <future>
#include <vector>

namespace {

int32_t volume = 70;
bool muted = false;
bool mkeydown = false;

void applylevel() { platformsoundgain(muted ? 0.0f : volume / 100.0f); }

// Synthesising takes a good part of start-up, so it runs beside the first screen; the waveforms
// reach the platform, and the output opens, on the game's thread (finishsound). Made after the
// recipes, so that a program ending before finishsound waits for the synthesis before the recipes go.
using Waves = std::vector<std::vector<float>>; // soundrecipes()' order
std::future<Waves> &synthesis()
{
    static std::future<Waves> waves;
    return waves;
}

} // namespace

void startsound()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    applylevel();
    const std::vector<Recipe> &recipes = soundrecipes();
#ifdef __EMSCRIPTEN__
    // The browser build has no threads: the sounds are made when first wanted.
    const std::launch when = std::launch::deferred;
#else
    const std::launch when = std::launch::async;
#endif
    synthesis() = std::async(when, [&recipes] {
        Waves waves;
        for (const Recipe &r : recipes)
            waves.push_back(synthesise(r));
        return waves;
    });
}

void finishsound()
{
    if (!synthesis().valid())
        return;
    Waves waves = synthesis().get();
    const std::vector<Recipe> &recipes = soundrecipes();
    for (size_t i = 0; i < recipes.size(); i++)
        platformaddsound(recipes[i].name, waves[i].data(), (int32_t)waves[i].size());
    platformopenaudio();
}

void playsound(const char *name, float v, float pan)
{
    finishsound();
    platformplaysound(name, v, pan);
}

void playpass(int32_t pass)
{
    char name[16];
    std::snprintf(name, sizeof name, "pass%d", pass < 1 ? 1 : (pass > passchimes ? passchimes : pass));
    playsound(name, 1.0f, 0.0f);
}

float columnpan(int32_t column, int32_t columns)
{
    return columns > 1 ? 2.0f * column / (columns - 1) - 1.0f : 0.0f;
}

void setvolume(int32_t v)
{
    volume = v < 0 ? 0 : (v > 100 ? 100 : v);
    applylevel();
}

void setmuted(bool m)
{
    muted = m;
    applylevel();
}

int32_t soundvolume() { return volume; }
bool soundmuted() { return muted; }

void mutekey(bool down)
{
    if (down && !mkeydown) {
        setmuted(!muted);
        setsetting("mute", muted ? "1" : "0"); // remembered for the next run
    }
    mkeydown = down;
}

void soundspeed(double rate) { platformsoundspeed(rate); }
void pausesound(bool paused) { platformpausesound(paused); }

// The game's face of the platform's sound output: the sound names, the volume and the mute.
#include "sound/sound.h"

#include "platform/platform.h"
#include "sound/synth.h"
#include "util/settings.h"

#include <cstdio>

namespace {

int32_t volume = 70;
bool muted = false;
bool mkeydown = false;

void applylevel() { platformsoundgain(muted ? 0.0f : volume / 100.0f); }

} // namespace

void startsound()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    applylevel();
    for (const Recipe &r : soundrecipes()) {
        std::vector<float> wave = synthesise(r);
        platformaddsound(r.name, wave.data(), (int32_t)wave.size());
    }
    platformopenaudio();
}

void playsound(const char *name, float v, float pan) { platformplaysound(name, v, pan); }

void playpass(int32_t pass)
{
    char name[16];
    std::snprintf(name, sizeof name, "pass%d", pass < 1 ? 1 : (pass > passchimes ? passchimes : pass));
    platformplaysound(name, 1.0f, 0.0f);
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

// Sound output: mono waveforms kept by name, played on the mixer's voices through the default output
// device. With the headless backend nothing is heard; the plays are recorded for tests instead.
// No SDL types here. Call these from the game's thread.
#pragma once
#include <cstdint>

// Opens the default output (48 kHz, stereo, buffers of 10 ms) and starts mixing into it. Without a
// device (or with the headless backend) every sound is silent; a missing device is reported once on
// standard error. True when sound is heard. Later calls return the first answer.
bool platformopenaudio();
// Keeps a copy of a mono waveform (samples -1..1 at 48 kHz) under name. A name already kept keeps
// its first waveform, so a sound can never change under a voice that plays it.
void platformaddsound(const char *name, const float *samples, int32_t count);
// Starts the sound kept under name at volume 0..1 (times the master gain) and pan -1 (left) .. 1
// (right). A name not kept is silent (the headless backend records it all the same).
void platformplaysound(const char *name, float volume, float pan);
// Master gain 0..1 over every sound, those playing included; 0 is exact silence.
void platformsoundgain(float gain);
// Playback speed of every sound (1 as made, 0.1 a tenth as fast and deep); 0 or less holds them silent.
void platformsoundspeed(double speed);
// Holds every sound silent where it is (true), or lets them go on from there (false).
void platformpausesound(bool paused);

// ---- Headless backend (tests) ----

// One recorded play: the sound's name, the game clock (gettime) at the call, the volume it would
// sound at (its volume times the master gain) and its pan.
struct HeadlessSound {
    char name[32];
    double time;
    float volume;
    float pan;
};
// Plays recorded since the last headlessclearsounds (at most the first 10000), oldest first.
int32_t headlesssoundcount();
HeadlessSound headlesssound(int32_t index);
void headlessclearsounds();
// The speed and the pause last asked for (either backend).
double headlesssoundspeed();
bool headlesssoundpaused();

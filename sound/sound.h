// The game's sounds: synthesised at start-up, played by name, under the player's volume and mute.
#pragma once
#include <cstdint>

// Starts synthesising every sound on a worker thread and returns at once. Once, at start-up; later
// calls do nothing.
void startsound();
// Waits for the synthesis, hands the sounds to the platform and opens the output (silent when there
// is none); once, on the game's thread. The first sound played does it too; the program calls it
// as soon as its first screen is up, so opening the output delays neither.
void finishsound();
// Plays a sound by its recipe's name (synth.h) at volume 0..1 and pan -1 (left) .. 1 (right).
void playsound(const char *name, float volume = 1.0f, float pan = 0.0f);
// The chime of match pass n of a smash (1 = the first after the landing): each pass sounds higher
// than the one before, up to the last chime.
void playpass(int32_t pass);
// The pan of a board column: the left wall -1, the right wall 1.
float columnpan(int32_t column, int32_t columns);

// The volume 0..100 (clamped; 70 until set) and the mute switch, kept for the run. Both apply at
// once, to sounds already playing too.
void setvolume(int32_t volume);
void setmuted(bool muted);
int32_t soundvolume();
bool soundmuted();
// Called every frame with the M key's state: a press (down after up) switches the mute.
void mutekey(bool down);

// The game clock's rate against real time (1, or 0.1 in Shift's slow motion): sounds play that fast.
void soundspeed(double rate);
// Holds every sound silent where it is (true: the game is paused) or lets them go on (false).
void pausesound(bool paused);

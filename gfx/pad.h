// The gamepad as the pump sees it, beside keys: buttons, the left stick, pads connected; and what
// the pad means in a game, laid onto the keys the game reads.
#pragma once
#include "platform/platform.h"

#include <cstdint>

// Buttons by PadButton bit: down now, or pressed since the previous pump (a tap shorter than a
// frame still reads as down once). Refreshed by dealwithmessages.
extern uint32_t padbuttons;
// The left stick: [0] across (right positive), [1] up and down (down positive), -32768..32767.
extern int32_t padstick[2];
// Pads connected now, and how many times one was pulled out since the program started (a game
// compares it to notice a pad going away).
extern int32_t padcount;
extern uint32_t padremovals;

// Stick deflections: beyond padengage a direction starts; it ends once back under padrelease.
// Deflections under padrelease never do anything.
constexpr int32_t padengage = 16000;
constexpr int32_t padrelease = 11000;
// How long Back must be held to end a game, in seconds.
constexpr double padquithold = 1.0;

// True while the button is down (or was pressed since the previous pump).
inline bool padheld(int32_t button) { return (padbuttons >> (button & 31)) & 1u; }
// The four directions as the d-pad's PadButton bits, from the d-pad or the stick past its dead zone.
uint32_t paddirections();

// Called by the pump: padpump at its start, padmessage for each pad message it takes.
void padpump();
void padmessage(uint32_t message, uintptr_t wparam, intptr_t lparam);
// Forgets every pad (tests; a new run).
void padreset();

// The pad in a game, laid onto keys after each pump, so the step reads it as keys: the d-pad and
// stick are the arrows (repeating as the arrows do), Y cycles up and X down, A is Enter, B is Shift,
// Start is P (pause), Back held for padquithold seconds is Q. now is the caller's clock reading.
void padgamekeys(double now);
// At the start of a game or a pause: a Back already held must be let go first.
void padgamebegin();

// A held pad control that acts at once, again after first seconds, then every interval seconds.
struct PadRepeat {
    double since = -1.0; // when it went down; negative while up
    int32_t fired = 0;
};
// True when the control fires at time now; down is its state now.
bool padrepeat(PadRepeat &repeat, bool down, double now, double first, double interval);

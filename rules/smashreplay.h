// Replaying a logged smash: the game's own gravity, match pass and clear pass run again on the
// record's board, pass by pass, and the events they find are checked against the record's.
#pragma once
#include "rules/smashread.h"

#include <string>
#include <vector>

// One pass of a replayed smash.
struct ReplayPass {
    std::vector<uint8_t> board;   // the well just before the pass, column by column, floor first
    std::vector<uint8_t> bursts;  // 1 for every gem the pass clears, same order
    std::vector<SmashEvent> events;
};

struct SmashReplay {
    std::vector<ReplayPass> passes;  // the passes that cleared something
    bool agrees = false;             // events and total are the record's
    std::string problem;             // what differs when they are not
};

// Replays a record from its board with the multiplier of its first event. Draws nothing and leaves
// the tile set, the screen and the random numbers as they were.
SmashReplay replaysmash(const SmashRecord &record);

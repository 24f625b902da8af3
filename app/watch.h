// Watching replays: a recorded game shown in the window as it was played, frame for frame.
#pragma once
#include "app/options.h"
#include "game/replay.h"
#include "scores/hiscores.h"

#include <cstdint>
#include <string>

// What the caption over a replay says: whose game it was, its score and date ("" or 0 when unknown).
struct ReplayCaption {
    std::string name, date;
    uint32_t score = 0;
};

// Shows the replay, one recorded step per frame and four while Space is held, under a caption
// ("Replay", the name, score and date, and the keys), until Escape is pressed (and released) or it
// ends: then a card with the final score stays until a key or a click, or five seconds. False when
// the message pump says the program must end.
bool watchreplay(const Replay &replay, const ReplayCaption &caption = {});
// The final score of the last replay watched to its end (0 before any): what its end card shows.
extern uint32_t watchedscore;
// Where the caption goes on the current screen: the bottom of the right half, over the smash panels.
void replaycaptionarea(int32_t *x, int32_t *y, int32_t *w, int32_t *h);
// The caption for a replay file kept as replays/score-smash-timebits-date.replay: the score and date
// from its name, and the name of the row of the table in the working folder that kept it, if any.
ReplayCaption captionforfile(const std::string &path);
// What a click on a table row does: watches the row's kept replay. False when the program must end.
bool watchtablereplay(const HighScoreEntry &row);
// tessary --replay FILE: reads the file (before start-up changes the folder), opens the display as
// the game does and watches it. The process's exit status: 0, or 1 when the file is no replay.
int replaymain(const std::string &path, const Options &options);

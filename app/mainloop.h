// The program's spine: start-up, then games for ever, each followed by the high-score screen.
#pragma once
#include "app/datafiles.h"
#include "app/options.h"
#include "scores/hiscores.h"

#include <string>
#include <vector>

struct GameState;

// The Windows-style entry: stores the instance and runs the game with the program's arguments
// (without the program name); returns 0.
int winmain(void *instance, void *previous, const std::vector<std::string> &arguments, int show);
// Start-up up to the first screen: enters the per-user folder, finds the data files, reads the
// settings, opens the display (full screen or a window, as the options and settings say) and selects
// the screen font.
void openscreen(const Options &options);
// Loads the sky-sphere image from where start-up found it, unless it is loaded already.
void loadsky();
// Runs the game; returns only when the player presses Escape in a game or the pump reports the end.
void gamemain(const std::vector<std::string> &arguments);

// Plays one game from newgame to its end. Returns false when the program must end at once (Escape
// or the quit message: nothing is recorded); otherwise fills result with the game's score, best
// smash, time and date (the name field is left as it is) and keeps the game's replay.
bool playgame(HighScoreEntry *result);
// Draws the score, current smash, best smash and multiplier over the frame.
void drawscoredisplay(const GameState &state);
// Why the glyph file at path cannot give the game its text: "missing" (cannot be read) or "damaged"
// (cut short, or its letters empty); null when it can.
const char *fontfileproblem(const char *path);
// Nothing when problem is null. Otherwise says which data file has the problem ("missing",
// "damaged"...) and where: every place looked at when it was not found, else the path read. For a
// file the game needs (the glyph file, checked before the display opens) on standard error and in
// the error log, then ends the program with status 1; for one it can do without (the sky-sphere
// picture) in one line on standard error.
void checkdatafile(const DataFile &file, const char *problem, bool needed);
// Writes the current local date and time, "yyyy-MMM-dd HH:mm", into a result's 20-byte date field.
void stampresult(HighScoreEntry *result);

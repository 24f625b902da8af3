// Start-up: the per-user folder, the data files, the settings, the display and the screen font.
#pragma once
#include "app/datafiles.h"
#include "app/options.h"

// Start-up up to the first screen: enters the per-user folder, finds the data files, reads the
// settings, opens the display (full screen or a window, as the options and settings say) and selects
// the screen font.
void openscreen(const Options &options);
// Loads the sky-sphere image from where start-up found it, unless it is loaded already.
void loadsky();
// Why the glyph file at path cannot give the game its text: "missing" (cannot be read) or "damaged"
// (cut short, or its letters empty); null when it can.
const char *fontfileproblem(const char *path);
// Nothing when problem is null. Otherwise says which data file has the problem ("missing",
// "damaged"...) and where: every place looked at when it was not found, else the path read. For a
// file the game needs (the glyph file, checked before the display opens) on standard error and in
// the error log, then ends the program with status 1; for one it can do without (the sky-sphere
// picture) in one line on standard error.
void checkdatafile(const DataFile &file, const char *problem, bool needed);

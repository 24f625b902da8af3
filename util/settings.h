// Settings remembered between runs: "key = value" lines in settings.ini in the user's config folder.
//
// Known keys and the values they take (anything else is ignored with one line on standard error):
//     colourblind = 0 | 1          every gem colour gets its own pattern
//     fullscreen  = 0 | 1          0 plays in a window of the size below
//     window      = WIDTHxHEIGHT   the window's size, 640x480 to 16384x16384
//     volume      = 0..100         sound volume in percent
//     mute        = 0 | 1          sound off
// Blank lines and lines starting with '#' or ';' are skipped; a "[section]" line is accepted and
// ignored. A missing file means every key has its default; the game never stops over this file.
#pragma once
#include <cstdint>
#include <string>

// settings.ini in the per-user config folder of util/datadir; "" when there is none.
std::string settingspath();
// Forgets every setting and reads the file at path ("" = no file: nothing is read or written).
// Unknown keys, bad values and damaged lines are dropped with one line on standard error for the file.
void loadsettings(const std::string &path);
// The value of a known key as read or last set, or null when it has none (then its default holds).
const char *getsetting(const char *key);
// The value of a key that holds a whole number, or fallback when it has none.
int32_t getsettingint(const char *key, int32_t fallback);
// Sets a known key to a value it accepts and rewrites the file through util/atomicfile (making the
// folder when needed). False when the key or value is refused or the file could not
// be written (one line on standard error); a refused file leaves the value set for this run.
bool setsetting(const char *key, const char *value);
// The window limits: minwindowwidth x minwindowheight up to maxwindowside on either side.
constexpr int32_t minwindowwidth = 640, minwindowheight = 480, maxwindowside = 16384;
// Parses "WIDTHxHEIGHT" within the window limits into w and h; false when it is not one.
bool parsewindowsize(const char *text, int32_t *w, int32_t *h);

// The title and high-score screen: the table of the 50 best, name entry for a qualifying result, the
// upload's progress and the colourblind toggle; shown at start-up and after every game.
#pragma once
#include "app/titlepad.h"
#include "scores/hiscores.h"

#include <cstdint>

// How a showing of the screen, or one frame of it, ends.
enum class TitleEnd {
    goeson, // the screen goes on (a frame only)
    play,   // Space (or the pad's A) outside name entry: the next game
    quit,   // Q or Escape: the program ends with status 0
    close,  // the message pump, or a page or replay the screen showed, reported the end: status 1
};

// Runs the screen until the player starts a game, quits or the pump reports the end, and says which.
// result is null at start-up; after a game it is the main loop's record of that game. When the
// result qualifies, name entry edits result->name in place, starting from the name it holds, so a
// main loop that keeps one record between games offers the last entered name again after the next
// game. F1 (and H outside name entry) shows the help page, F11 switches between full screen and a
// window, and a click on a table row that has a replay watches it.
TitleEnd scorescreen(HighScoreEntry *result);

// The pieces of scorescreen, for driving it frame by frame.

// What the screen's background shows; a frame that would show something else redraws it.
struct ScreenLook {
    bool typing;           // the name line, instead of the key help and the upload status
    char name[52];         // the name typed so far
    int status;            // the upload status shown
    int32_t scroll;        // the first table row shown
    int32_t hovered;       // the row whose date shows the time of day, or -1
    bool overup, overdown; // the arrows under the mouse
    bool colourblind;      // the gem preview's mode
    uint32_t tableversion; // changes whenever the table does
    bool pad;              // a gamepad is connected: the bottom line names its buttons
    bool operator==(const ScreenLook &) const = default;
};

// State of one showing of the screen.
struct ScoreScreen {
    HighScoreEntry *result;  // the finished game's record, or null
    HighScoreEntry *table;   // loaded on entry, owned until the screen closes
    int32_t cell;            // the gem preview's tile size
    bool nameentry;          // true while the player types a name
    int32_t scroll;          // the first table row shown
    uint32_t prevbutton;     // mousebuttons in the previous frame
    bool done;               // Space was seen outside name entry
    int uploadheard;         // the upload status whose sound has played
    bool enterheld;          // Enter has been down since the screen opened
    bool spaceheld;          // Space has been down since the screen opened
    uint32_t prevkeys;       // the scrolling keys down in the previous frame, a bit each
    char savefailure[160];   // why the table could not be saved, shown in red; empty when it was
    TitlePad pad;            // the gamepad's state
    int32_t padscroll;       // rows the pad scrolls in this frame
    uint8_t helpkeys;        // F1, H and F11 as last seen (bits 0, 1, 2)
    uint32_t tableversion;   // changes whenever the table does
    ScreenLook drawn;        // what the background bank holds
    bool drawnvalid;         // false until the background was first drawn
};

// Builds the preview tiles, loads the table, resets the upload status and chooses the mode. Reads
// the keyboard: Enter or Space down now was pressed in the game and counts only after a release.
void openscorescreen(ScoreScreen *screen, HighScoreEntry *result);
// One frame: reads the keys, mouse, pad and typed text the last pump left, acts on them, draws,
// presents and runs the message pump. Returns goeson while the screen goes on; otherwise the table
// is still owned by the screen (closescorescreen saves and releases it).
TitleEnd scoreframe(ScoreScreen *screen);
// How long the screen can rest after a frame, in milliseconds, before anything it shows moves by
// itself (the caret, the entered result's pulse): 0 while a key, button or pad is held, a gamepad
// is connected or the next frame has more to show (the gem preview after the first). A message (a key, the pointer, the window) ends the rest sooner.
uint32_t restafter(const ScoreScreen *screen);
// Waits until Space is released (or the pump reports the end), saves and releases the table and
// frees the preview tiles.
void closescorescreen(ScoreScreen *screen);
// Where the colourblind preview's eight gems are on the current screen (a click on them toggles the
// mode), and how wide the longest bottom line of key help is; the gems never cover that line.
void colourblindpreview(const ScoreScreen *screen, int32_t *x, int32_t *y, int32_t *w, int32_t *h,
                        int32_t *linewidth);

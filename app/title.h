// The title and high-score screen: the table of the 50 best, name entry for a qualifying result, the
// upload's progress and the colourblind toggle; shown at start-up and after every game.
#pragma once
#include "gfx/pad.h"
#include "scores/hiscores.h"

#include <cstdint>

// Runs the screen until the player presses Space, then returns. result is null at start-up; after a
// game it is the main loop's record of that game. When the result qualifies, name entry edits
// result->name in place, starting from the name it holds, so a main loop that keeps one record
// between games offers the last entered name again after the next game. Ends the process with status
// 0 on Q or Escape and with status 1 when the message pump reports that the program must end.
void scorescreen(HighScoreEntry *result);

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
    uint32_t padstale;       // pad buttons held since the screen opened, not yet let go
    uint32_t padprev;        // pad buttons and directions down in the previous frame
    int32_t padcursor;       // the pad's place in the name (its length: after the name)
    PadRepeat padup, paddown; // the pad's up and down, held
    int32_t padscroll;       // rows the pad scrolls in this frame
    uint8_t helpkeys;        // F1, H and F11 as last seen (bits 0, 1, 2)
    uint32_t tableversion;   // changes whenever the table does
    ScreenLook drawn;        // what the background bank holds
    bool drawnvalid;         // false until the background was first drawn
};

// What F1 (and H outside name entry) and F11 do on the screen: show the help page (false when the
// program must end) and switch between full screen and a window. The program sets them at start-up;
// null leaves the keys doing nothing. After a switch the screen lays itself out for the new size.
extern bool (*screenhelp)();
extern void (*screenswitch)();

// What scoreframe returns while the screen goes on; otherwise it returns the exit status.
constexpr int screengoeson = -1;

// What a click on a table row that has a replay does (the program sets it to watch the replay);
// false means the program must end. Null: rows do nothing.
extern bool (*playrowreplay)(const HighScoreEntry &row);

// Builds the preview tiles, loads the table, resets the upload status and chooses the mode. Reads
// the keyboard: Enter or Space down now was pressed in the game and counts only after a release.
void openscorescreen(ScoreScreen *screen, HighScoreEntry *result);
// One frame: takes the typed text, draws, acts on keys and mouse, presents, runs the message pump.
// Returns screengoeson, or the status the program must end with (0 for Q or Escape, 1 for the
// pump's end); the table is still owned by the screen then.
int scoreframe(ScoreScreen *screen);
// Waits until Space is released (or the pump reports the end), saves and releases the table and
// frees the preview tiles.
void closescorescreen(ScoreScreen *screen);
// Where the colourblind preview's eight gems are on the current screen (a click on them toggles the
// mode), and how wide the longest bottom line of key help is; the gems never cover that line.
void colourblindpreview(const ScoreScreen *screen, int32_t *x, int32_t *y, int32_t *w, int32_t *h,
                        int32_t *linewidth);

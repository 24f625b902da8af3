// A replay watched: the rules play it, the board drawing shows every step.
#include "game/replay.h"

#include "game/draw.h"
#include "gfx/display.h"
#include "gfx/present.h"
#include "tiles/tileset.h"
#include "util/timer.h"

namespace {

// Lays the board out afresh at the state's cell size, on a blank background.
void layout(const GameState &s, uint32_t tileseed)
{
    seedrandom(tileseed);
    maketileset(s.cellw, s.cellh);
    swapbanks();
    clearbank(0);
    drawboard(s);
    swapbanks();
    cclb();
}

} // namespace

ReplayOutcome replaygame(const Replay &r, bool draw, const std::function<bool(const GameState &)> &afterstep)
{
    if (!draw)
        return replaygame(r, afterstep ? [&](const GameState &s, const GameEvents &) { return afterstep(s); }
                                       : ReplayWatcher());
    uint32_t runseed = randomseednow();
    bool first = true;
    ReplayOutcome out = replaygame(
        r,
        [&](const GameState &s, const GameEvents &events) {
            drawstep(s, events);
            playstepsounds(s, events);
            return !afterstep || afterstep(s);
        },
        [&](const GameState &s) {
            // The background starts blank, as for the first game of a run, whatever was shown before;
            // a change of cell size lays it out again, with a new smash panel.
            layout(s, r.tileseed);
            if (!first)
                drawcurrentpanel(s);
            first = false;
        });
    seedrandom(runseed);
    return out;
}

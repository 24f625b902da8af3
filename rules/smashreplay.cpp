// Replaying a smash with the game's own resolution code.
#include "rules/smashreplay.h"

#include <cstdio>

namespace {

// Game time between two resolution steps of a replay: one frame at 60 per second. Where gems come to
// rest does not depend on it.
constexpr double replaystep = 1.0 / 60.0;
// Resolution steps allowed per pass before a replay is given up: far more than gems need to fall
// the height of the largest well.
constexpr int stepsperpass = 4000;

bool sameevent(const SmashEvent &a, const SmashEvent &b)
{
    return a.value == b.value && a.kind == b.kind && a.length == b.length && a.chain == b.chain &&
           a.multiplier == b.multiplier && a.points == b.points;
}

std::string describe(const SmashEvent &e)
{
    char text[120];
    std::snprintf(text, sizeof text, "colour %d kind %d length %d pass %d x%u for %u", e.value, e.kind, e.length,
                  e.chain, e.multiplier, e.points);
    return text;
}

} // namespace

SmashReplay replaysmash(const SmashRecord &rec)
{
    SmashReplay out;
    if (rec.events.empty() || rec.board.size() != (size_t)rec.columns * rec.rows) {
        out.problem = "the record has no events to replay";
        return out;
    }
    // No piece falls in a smash, so the cell size does not matter; nor does the generator.
    GameState s = newgame(rec.columns, rec.rows, 1, 0);
    for (int32_t c = 0; c < s.columns; c++)
        for (int32_t r = 0; r < s.rows; r++)
            s.colour[c][r] = s.snapshot[c][r] = boardcell(rec, c, r);
    s.multiplier = rec.events[0].multiplier;
    s.time = 1.0;

    // The resolution phase as the game runs it after a landing, without logging or the next piece.
    int steps = 0;
    for (;;) {
        if (++steps > stepsperpass * (int)(out.passes.size() + 1)) {
            out.problem = "the board did not settle";
            freegame(s);
            return out;
        }
        s.dt = replaystep;
        s.time += replaystep;
        dropgems(s);
        if (s.falling.count > 0)
            continue;
        ReplayPass pass;
        pass.board.reserve(rec.board.size());
        for (int32_t c = 0; c < s.columns; c++)
            pass.board.insert(pass.board.end(), s.colour[c], s.colour[c] + s.rows);
        matchpass(s);
        pass.bursts.assign(pass.board.size(), 0);
        for (int32_t c = 0; c < s.columns; c++)
            for (int32_t r = 0; r < s.rows; r++)
                if (s.marktime[c][r] == s.time && s.colour[c][r] >= 1 && s.colour[c][r] <= 8)
                    pass.bursts[(size_t)c * s.rows + r] = 1;
        for (uint32_t i = 0; i < s.smashes.count; i++) {
            const SmashEvent &e = arrayat<SmashEvent>(s.smashes, i);
            if (e.chain == s.chain)
                pass.events.push_back(e);
        }
        if (!clearmarked(s))
            break;
        out.passes.push_back(std::move(pass));
    }

    uint32_t total = s.score - s.landingscore;
    std::vector<SmashEvent> found;
    for (uint32_t i = 0; i < s.smashes.count; i++)
        found.push_back(arrayat<SmashEvent>(s.smashes, i));
    freegame(s);

    size_t n = found.size() < rec.events.size() ? found.size() : rec.events.size();
    for (size_t i = 0; i < n && out.problem.empty(); i++)
        if (!sameevent(found[i], rec.events[i]))
            out.problem = "event " + std::to_string(i + 1) + " replays as " + describe(found[i]) + ", logged as " +
                          describe(rec.events[i]);
    if (out.problem.empty() && found.size() != rec.events.size())
        out.problem = "the replay finds " + std::to_string(found.size()) + " events, the log has " +
                      std::to_string(rec.events.size());
    if (out.problem.empty() && total != rec.total)
        out.problem = "the replay scores " + std::to_string(total) + ", the log has " + std::to_string(rec.total);
    out.agrees = out.problem.empty();
    return out;
}

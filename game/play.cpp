// The game as the desktop plays it: keys from the keyboard, and the step's events drawn, played and
// written.
#include "game/draw.h"
#include "game/game.h"
#include "game/replay.h"
#include "game/smashlog.h"
#include "gfx/display.h"
#include "gfx/input.h"
#include "sound/sound.h"
#include "util/timer.h"

namespace {

// Shared by every game of the run: when each key was first seen down, and how often it has fired.
double presstime[256];
int32_t repeats[256];

constexpr double firstrepeat = 0.15;
constexpr double repeatinterval = 0.04;

const char *const squaresounds[9] = {"", "square1", "square2", "square3", "square4",
                                     "square5", "square6", "square7", "square8"};

// The keys the last scripted step on this thread read, for recordstep without keys.
thread_local uint8_t lastkeys = 0;

} // namespace

void playstepsounds(const GameState &s, const GameEvents &events)
{
    for (const GameEvent &e : events.list)
        switch (e.kind) {
        case GameEventKind::moved: playsound("move", 1.0f, columnpan(e.column, s.columns)); break;
        case GameEventKind::cycled: playsound("cycle", 1.0f, columnpan(e.column, s.columns)); break;
        case GameEventKind::fastdrop: playsound("drop", 1.0f, columnpan(e.column, s.columns)); break;
        case GameEventKind::landed: playsound("land", 1.0f, columnpan(e.column, s.columns)); break;
        case GameEventKind::square:
            if (e.value >= 1 && e.value <= 8)
                playsound(squaresounds[e.value], 1.0f, columnpan(e.column, s.columns));
            break;
        case GameEventKind::multiplier: playsound("multiplier"); break;
        case GameEventKind::passcleared: playpass((int32_t)e.number); break;
        default: break;
        }
}

GameState newgame(int32_t columns, int32_t rows)
{
    return newgame(columns, rows, screenheight / rows, randomseednow());
}

bool keyrepeat(int key)
{
    key &= 0xFF;
    if (!keydown(key)) {
        presstime[key] = 0.0;
        repeats[key] = 0;
        return false;
    }
    if (presstime[key] == 0.0)
        presstime[key] = gettime();
    double elapsed = gettime() - presstime[key];
    double threshold = firstrepeat * (repeats[key] > 0 ? 1 : 0) + repeatinterval * repeats[key];
    if (elapsed > threshold) {
        repeats[key]++;
        return true;
    }
    return false;
}

uint8_t readstepkeys()
{
    uint8_t k = 0;
    if (keyrepeat(VK_LEFT))
        k |= stepleft;
    if (keyrepeat(VK_RIGHT))
        k |= stepright;
    if (keyrepeat(VK_UP))
        k |= stepup;
    if (keyrepeat(VK_DOWN))
        k |= stepdown;
    if (keydown(VK_RETURN))
        k |= stepdrop;
    return k;
}

void showstep(const GameState &s, const GameEvents &events)
{
    drawstep(s, events);
    playstepsounds(s, events);
    if (!events.record.empty())
        appendsmashlog(events.record, "smash.log");
}

bool playstep(GameState &s, double dt, GameEvents &events, uint8_t *keys)
{
    // The keys are read only by a step that moves a piece, so the repeat timing runs only then.
    uint8_t k = stepreadskeys(s) ? readstepkeys() : 0;
    if (keys)
        *keys = k;
    events.clear();
    bool over = gamestep(s, dt, k, &events);
    showstep(s, events);
    return over;
}

bool gamestep(GameState &s, double dt)
{
    static thread_local GameEvents events;
    s.random = randomseednow();
    bool over = playstep(s, dt, events, &lastkeys);
    seedrandom(s.random);
    return over;
}

void recordstep(ReplayRecorder &recorder, double dt, double frame)
{
    recordstep(recorder, dt, frame, lastkeys);
}

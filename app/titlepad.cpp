// The gamepad on the title and high-score screen.
#include "app/titlepad.h"

#include "gfx/pad.h"
#include "scores/hiscores.h"
#include "sound/sound.h"
#include "text/font.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t bit(int32_t button) { return 1u << button; }

// Letters repeat slower than the game's moves: a held direction walks the ring at a readable pace.
constexpr double letterfirst = 0.35, letterinterval = 0.09;
constexpr double scrollfirst = 0.3, scrollinterval = 0.05;

// True when the current font's glyph for c has ink (a missing glyph is a 1 x 1 stand-in).
bool fontdraws(int32_t c)
{
    if (!currentfont)
        return c < 127;
    const unsigned char *g = currentfont->glyphs[c];
    if (g[0] <= 1 && g[1] <= 1)
        return false;
    for (size_t k = 0, n = size_t(g[0]) * g[1]; k < n; k++) {
        const unsigned char *p = g + 2 + 3 * k;
        if (!(p[0] == 0x56 && p[1] == 0x34 && p[2] == 0x12))
            return true;
    }
    return false;
}

std::vector<int32_t> ring()
{
    std::vector<int32_t> r;
    for (int32_t c = 'A'; c <= 'Z'; c++)
        r.push_back(c);
    for (int32_t c = 'a'; c <= 'z'; c++)
        r.push_back(c);
    for (int32_t c = '0'; c <= '9'; c++)
        r.push_back(c);
    r.push_back(' ');
    for (int32_t c = 33; c <= 126; c++)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) && fontdraws(c))
            r.push_back(c);
    for (int32_t c = 161; c <= 255; c++)
        if (fontdraws(c))
            r.push_back(c);
    return r;
}

// The pad's buttons and directions this frame, without those held since the screen opened.
uint32_t livebuttons(TitlePad *s)
{
    uint32_t now = padbuttons | paddirections();
    s->stale &= now;
    return now & ~s->stale;
}

} // namespace

int32_t padletter(int32_t c, int32_t step)
{
    std::vector<int32_t> r = ring();
    int32_t n = int32_t(r.size());
    if (c == 0)
        return step > 0 ? 'A' : 'Z';
    int32_t at = -1;
    for (int32_t i = 0; i < n; i++)
        if (r[i] == c)
            at = i;
    // A letter typed on the keyboard that the ring leaves out goes on from the ring's start.
    if (at < 0)
        return step > 0 ? r.front() : r.back();
    return r[((at + (step > 0 ? 1 : -1)) % n + n) % n];
}

void padopenscreen(TitlePad *s, const char *name)
{
    s->stale = padbuttons | paddirections();
    s->prev = 0;
    s->cursor = name ? int32_t(std::strlen(name)) : 0;
    s->up = s->down = PadRepeat{};
}

bool padnameentry(TitlePad *s, char *name, double now)
{
    uint32_t live = livebuttons(s), pressed = live & ~s->prev;
    s->prev = live;
    int32_t length = int32_t(std::strlen(name));
    if (s->cursor > length)
        s->cursor = length;

    int32_t step = 0;
    if (padrepeat(s->up, (live & bit(paddpadup)) != 0, now, letterfirst, letterinterval))
        step++;
    if (padrepeat(s->down, (live & bit(paddpaddown)) != 0, now, letterfirst, letterinterval))
        step--;
    if (step != 0 && (s->cursor < length || length < maxnamelength)) {
        int32_t c = s->cursor < length ? (unsigned char)name[s->cursor] : 0;
        name[s->cursor] = char(padletter(c, step));
        if (s->cursor == length)
            name[length + 1] = 0;
        playsound("type");
    }
    length = int32_t(std::strlen(name));
    if ((pressed & bit(paddpadright)) && s->cursor < length)
        s->cursor++;
    if ((pressed & bit(paddpadleft)) && s->cursor > 0)
        s->cursor--;
    if ((pressed & bit(padB)) && length > 0) {
        // The letter at the cursor, or at the end the last one.
        int32_t at = s->cursor < length ? s->cursor : length - 1;
        std::memmove(name + at, name + at + 1, size_t(length - at));
        s->cursor = at;
        playsound("type");
    }
    return (pressed & bit(padA)) != 0;
}

PadBrowse padbrowse(TitlePad *s, double now)
{
    uint32_t live = livebuttons(s), pressed = live & ~s->prev;
    s->prev = live;
    PadBrowse ask{};
    ask.start = (pressed & bit(padA)) != 0;
    ask.colourblind = (pressed & bit(padY)) != 0;
    if (padrepeat(s->up, (live & bit(paddpadup)) != 0, now, scrollfirst, scrollinterval))
        ask.scroll--;
    if (padrepeat(s->down, (live & bit(paddpaddown)) != 0, now, scrollfirst, scrollinterval))
        ask.scroll++;
    return ask;
}

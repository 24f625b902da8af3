// The gamepad on the title and high-score screen.
#include "app/titlepad.h"

#include "gfx/pad.h"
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
uint32_t livebuttons(ScoreScreen *s)
{
    uint32_t now = padbuttons | paddirections();
    s->padstale &= now;
    return now & ~s->padstale;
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

void padopenscreen(ScoreScreen *s)
{
    s->padstale = padbuttons | paddirections();
    s->padprev = 0;
    s->padcursor = s->result ? int32_t(std::strlen(s->result->name)) : 0;
    s->padup = s->paddown = PadRepeat{};
    s->padscroll = 0;
}

bool padnameentry(ScoreScreen *s, double now)
{
    uint32_t live = livebuttons(s), pressed = live & ~s->padprev;
    s->padprev = live;
    char *name = s->result->name;
    int32_t length = int32_t(std::strlen(name));
    if (s->padcursor > length)
        s->padcursor = length;

    int32_t step = 0;
    if (padrepeat(s->padup, (live & bit(paddpadup)) != 0, now, letterfirst, letterinterval))
        step++;
    if (padrepeat(s->paddown, (live & bit(paddpaddown)) != 0, now, letterfirst, letterinterval))
        step--;
    if (step != 0 && (s->padcursor < length || length < maxnamelength)) {
        int32_t c = s->padcursor < length ? (unsigned char)name[s->padcursor] : 0;
        name[s->padcursor] = char(padletter(c, step));
        if (s->padcursor == length)
            name[length + 1] = 0;
        playsound("type");
    }
    length = int32_t(std::strlen(name));
    if ((pressed & bit(paddpadright)) && s->padcursor < length)
        s->padcursor++;
    if ((pressed & bit(paddpadleft)) && s->padcursor > 0)
        s->padcursor--;
    if ((pressed & bit(padB)) && length > 0) {
        // The letter at the cursor, or at the end the last one.
        int32_t at = s->padcursor < length ? s->padcursor : length - 1;
        std::memmove(name + at, name + at + 1, size_t(length - at));
        s->padcursor = at;
        playsound("type");
    }
    return (pressed & bit(padA)) != 0;
}

PadBrowse padbrowse(ScoreScreen *s, double now)
{
    uint32_t live = livebuttons(s), pressed = live & ~s->padprev;
    s->padprev = live;
    PadBrowse ask{};
    ask.start = (pressed & bit(padA)) != 0;
    ask.colourblind = (pressed & bit(padY)) != 0;
    if (padrepeat(s->padup, (live & bit(paddpadup)) != 0, now, scrollfirst, scrollinterval))
        ask.scroll--;
    if (padrepeat(s->paddown, (live & bit(paddpaddown)) != 0, now, scrollfirst, scrollinterval))
        ask.scroll++;
    return ask;
}

// The headless backend: no window, surfaces in memory, input and failures set by a test.
#include "platform/backend.h"
#include "platform/headless.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

// A surface held in memory under its id in state.surfaces. Its pixels are pitch × height bytes,
// zeroed when it is made. Primaries cannot be locked or used as a blit's source; a blit into a
// primary counts a frame.
struct Surface {
    bool primary;
    int32_t width, height, bytesperpixel, pitch;
    std::vector<unsigned char> pixels;
    bool locked;
    // Only headlesslose sets this, and only on primaries. Blits into the surface then fail until
    // restore clears it.
    bool lost;
    bool whole; // the next frame shown on it covers it whole
};

// A failure a test asked for, matched by step name. times counts the failures left: a positive
// count runs down to 0, after which the entry is spent, while a negative count fails on every
// call.
struct Failure {
    std::string step;
    uint32_t code;
    int32_t times;
};

// Everything the backend knows. platformuseheadless replaces all of it at once, surfaces, failures
// and hooks included.
struct Headless {
    std::vector<PlatformMode> modes;
    // A bit set of headless24 and headless32, naming the pixel depths setmode accepts.
    int32_t depths = headlessboth;
    // Extra bytes at the end of every row of a bank; primaries never get them.
    int32_t pitchpad = 0;
    bool window = false;
    bool display = false;
    bool fullscreen = false;
    bool windowed = false; // a window of any size stands in for a listed mode
    int32_t modewidth = 0, modeheight = 0, bytesperpixel = 0; // 0 bytes: no mode set
    std::map<int32_t, Surface> surfaces;
    // Ids start at 1 and only ever increase, so a released id is never handed out again.
    int32_t nextid = 1;
    int32_t frames = 0;
    Surface lastframe{}; // the primary's pixels, kept when the primary goes away
    // 0x80 marks a key as held, as headlesskey sets it.
    unsigned char keys[256] = {};
    std::deque<PlatformMessage> queue;
    std::vector<Failure> failures;
    bool minimised = false;
    // The number of sleeps after a minimise before the window comes back; 0 keeps it minimised
    // until a test restores it.
    int32_t restoreafter = 1;
    int32_t sleepsleft = 0;
    uint32_t slept = 0;
    std::string messagebox;
    // Called before each keyboard read, with the count of reads made before it.
    void (*keyboardhook)(int32_t reads) = nullptr;
    int32_t keyboardreads = 0;
    // Stays null unless a test installs a hook with headlessonframe; a blit to the primary calls
    // it after the copy and the frame count are done.
    void (*framehook)() = nullptr;
    // Pixels copied by the last blit into a primary.
    int64_t shownpixels = 0;
    int32_t pads = 0;
    uint32_t padheld = 0;
    int32_t stick[2] = {};
};

Headless state;

// The code the test asked this step to fail with, or 0.
uint32_t failing(const char *step)
{
    if (!step)
        return 0;
    // The first entry that still has failures left wins. Once an entry is spent, a later entry for
    // the same step takes over; with none left, the step succeeds.
    for (Failure &f : state.failures)
        if (f.times != 0 && f.step == step) {
            if (f.times > 0)
                f.times--;
            return f.code;
        }
    return 0;
}

Surface *find(int32_t id)
{
    auto it = state.surfaces.find(id);
    return it == state.surfaces.end() ? nullptr : &it->second;
}

uint32_t registerclass(const char *step) { return failing(step); }

// The address of state.window serves as a non-null handle; null stands for the failure.
void *makewindow(const char *, int32_t, int32_t, const char *step)
{
    if (failing(step))
        return nullptr;
    state.window = true;
    return &state.window;
}

void showcursor(bool) {}

uint32_t createdisplay(const char *step)
{
    if (uint32_t code = failing(step))
        return code;
    state.display = true;
    return 0;
}

bool hasdisplay() { return state.display; }

// A copy of a primary kept here lets headlessframe still read the last picture after the display
// or the surface has gone away.
void keepframe(const Surface &s)
{
    if (s.primary)
        state.lastframe = s;
}

void releasedisplay()
{
    // The display object takes its primary surface with it and gives the desktop its mode back.
    for (auto it = state.surfaces.begin(); it != state.surfaces.end();) {
        if (it->second.primary) {
            keepframe(it->second);
            // erase returns the next iterator, so the walk carries on safely past the removed
            // entry.
            it = state.surfaces.erase(it);
        } else {
            ++it;
        }
    }
    state.display = false;
    state.fullscreen = false;
    state.bytesperpixel = 0;
}

uint32_t cooperate(bool fullscreen, const char *step)
{
    if (uint32_t code = failing(step))
        return code;
    // A failure the test requested is checked before any real condition, so it wins even when the
    // call would have failed anyway.
    if (!state.display)
        return DDERR_NOTINITIALIZED;
    if (fullscreen && !state.window)
        return DDERR_NOHWND;
    state.fullscreen = fullscreen;
    return 0;
}

int32_t modecount() { return state.display ? int32_t(state.modes.size()) : 0; }

PlatformMode mode(int32_t index)
{
    if (index < 0 || index >= modecount())
        return {0, 0};
    return state.modes[size_t(index)];
}

uint32_t setmode(int32_t width, int32_t height, int32_t bytesperpixel, const char *step)
{
    if (uint32_t code = failing(step))
        return code;
    if (!state.display)
        return DDERR_NOTINITIALIZED;
    // A size passes if it is listed, or if usewindow chose a window of any size. Depths other than
    // 3 or 4 bytes give depthbit 0, which always fails the depth test.
    bool listed = std::any_of(state.modes.begin(), state.modes.end(),
                              [&](const PlatformMode &m) { return m.width == width && m.height == height; });
    int32_t depthbit = bytesperpixel == 3 ? headless24 : bytesperpixel == 4 ? headless32 : 0;
    if (!(listed || state.windowed) || !(state.depths & depthbit))
        return DDERR_INVALIDMODE;
    state.modewidth = width;
    state.modeheight = height;
    state.bytesperpixel = bytesperpixel;
    return 0;
}

// Needs a display and a mode already set; each side must lie in 1..16384. For example, width 640
// at 4 bytes with pitchpad 16 gives a pitch of 2576 for a bank and 2560 for a primary.
uint32_t newsurface(bool primary, int32_t width, int32_t height, int32_t *id)
{
    if (!state.display || state.bytesperpixel == 0)
        return DDERR_NOTINITIALIZED;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return DDERR_INVALIDPARAMS;
    Surface s{};
    s.primary = primary;
    s.whole = primary;
    s.width = width;
    s.height = height;
    s.bytesperpixel = state.bytesperpixel;
    s.pitch = width * s.bytesperpixel + (primary ? 0 : state.pitchpad);
    // Fresh surfaces start black, as the real backend's do.
    s.pixels.assign(size_t(s.pitch) * size_t(height), 0);
    *id = state.nextid++;
    state.surfaces[*id] = std::move(s);
    return 0;
}

uint32_t createprimary(int32_t *surface, const char *step)
{
    if (uint32_t code = failing(step))
        return code;
    // cooperate(true) must have succeeded first; the primary takes the size set by setmode.
    if (!state.fullscreen)
        return DDERR_NOCOOPERATIVELEVELSET;
    return newsurface(true, state.modewidth, state.modeheight, surface);
}

uint32_t createbank(int32_t width, int32_t height, int32_t *surface, const char *step)
{
    if (uint32_t code = failing(step))
        return code;
    return newsurface(false, width, height, surface);
}

uint32_t lock(int32_t surface, unsigned char **pixels, int32_t *pitch, const char *step)
{
    if (uint32_t code = failing(step))
        return code;
    Surface *s = find(surface);
    if (!s)
        return DDERR_INVALIDOBJECT;
    // Only banks can be locked, and only one lock at a time per surface.
    if (s->primary)
        return DDERR_UNSUPPORTED;
    if (s->locked)
        return DDERR_SURFACEBUSY;
    s->locked = true;
    *pixels = s->pixels.data();
    *pitch = s->pitch;
    return 0;
}

uint32_t unlock(int32_t surface, const char *step)
{
    if (uint32_t code = failing(step))
        return code;
    Surface *s = find(surface);
    if (!s)
        return DDERR_INVALIDOBJECT;
    if (!s->locked)
        return DDERR_NOTLOCKED;
    s->locked = false;
    return 0;
}

// The checks run in this order: requested failure, missing surfaces or a primary source, a lock on
// either side, a lost destination, then mismatched depths. The copy is clipped to the smaller
// width and height of the two surfaces.
uint32_t blit(int32_t from, int32_t to, const PlatformRect *rects, int32_t count, const char *step)
{
    if (uint32_t code = failing(step))
        return code;
    Surface *src = find(from), *dst = find(to);
    if (!src || !dst || src->primary)
        return DDERR_INVALIDOBJECT;
    if (src->locked || dst->locked)
        return DDERR_SURFACEBUSY;
    if (dst->lost)
        return DDERR_SURFACELOST;
    if (src->bytesperpixel != dst->bytesperpixel)
        return DDERR_INVALIDPARAMS;
    // A fresh or restored primary shows the whole bank, as the real window does.
    if (dst->primary && dst->whole)
        rects = nullptr;
    int64_t copied = copyrects(src->pixels.data(), src->pitch, dst->pixels.data(), dst->pitch,
                               std::min(src->width, dst->width), std::min(src->height, dst->height),
                               src->bytesperpixel, rects, count);
    // Only a blit into a primary counts as a presented frame; after it, the next blit copies just
    // the rectangles it is given.
    if (dst->primary) {
        dst->whole = false;
        state.shownpixels = copied;
        state.frames++;
        if (state.framehook)
            state.framehook();
    }
    return 0;
}

bool surfacelost(int32_t surface)
{
    // An unknown id counts as not lost.
    Surface *s = find(surface);
    return s && s->lost;
}

uint32_t restore(int32_t surface, const char *step)
{
    if (uint32_t code = failing(step))
        return code;
    Surface *s = find(surface);
    if (!s)
        return DDERR_INVALIDOBJECT;
    s->lost = false;
    // A restored primary is marked whole again, so the next blit into it copies the entire bank.
    s->whole = s->primary;
    return 0;
}

void release(int32_t surface)
{
    auto it = state.surfaces.find(surface);
    if (it == state.surfaces.end())
        return;
    // Unknown ids are ignored; a released primary is kept as the last frame first.
    keepframe(it->second);
    state.surfaces.erase(it);
}

void keyboard(unsigned char keys[256])
{
    // The hook runs before the copy, so a test can change the keys that this very read returns; it
    // receives 0 on the first read.
    if (state.keyboardhook)
        state.keyboardhook(state.keyboardreads);
    state.keyboardreads++;
    std::memcpy(keys, state.keys, 256);
}

int peekmessage(PlatformMessage *message)
{
    if (state.queue.empty())
        return 0;
    *message = state.queue.front();
    state.queue.pop_front();
    return 1;
}

void minimise()
{
    state.minimised = true;
    // Starts the countdown of sleeps that sleep uses to bring the window back.
    state.sleepsleft = state.restoreafter;
}

bool minimised() { return state.minimised; }

void messagebox(const char *caption, const char *text)
{
    state.messagebox = std::string(caption) + ": " + text;
    printmessagebox(caption, text);
}

void sleep(uint32_t milliseconds)
{
    state.slept += milliseconds;
    // Each sleep counts down while minimised. With restoreafter 1, the first sleep restores the
    // window; with 0, the condition never holds.
    if (state.minimised && state.restoreafter > 0 && --state.sleepsleft <= 0)
        state.minimised = false;
}

// Nothing arrives while the test waits: the whole time passes, as a sleep.
void waitmessage(uint32_t milliseconds)
{
    if (state.queue.empty())
        sleep(milliseconds);
}

// The live primary comes first, otherwise the kept last frame; null if no primary ever existed.
const Surface *primary()
{
    for (auto &entry : state.surfaces)
        if (entry.second.primary)
            return &entry.second;
    return state.lastframe.pixels.empty() ? nullptr : &state.lastframe;
}

// A width or height of 0 or less turns windowed sizes off again.
void usewindow(int32_t width, int32_t height) { state.windowed = width > 0 && height > 0; }

std::string openaudio(void (*)(int16_t *, int32_t)) { return "the headless backend is silent"; }

} // namespace

// Initialisation is positional, so this list must follow the field order of PlatformBackend.
const PlatformBackend headlessbackend = {
    registerclass, makewindow, showcursor, createdisplay, hasdisplay, releasedisplay, cooperate, modecount, mode,
    setmode, createprimary, createbank, lock, unlock, blit, surfacelost, restore, release,
    keyboard, peekmessage, minimise, minimised, messagebox, sleep, waitmessage, usewindow, openaudio,
};

// wparam is 1 when focus is gained and 0 when it is lost.
void headlessfocus(bool focused) { state.queue.push_back({WM_ACTIVATEAPP, focused ? 1u : 0u, 0}); }

void platformuseheadless(int32_t width, int32_t height, int32_t depths, int32_t pitchpad)
{
    state = Headless{};
    state.modes = {{width, height}};
    state.depths = depths;
    // A negative pad is treated as none.
    state.pitchpad = pitchpad < 0 ? 0 : pitchpad;
    platformbackend = &headlessbackend;
}

void headlessmodes(const PlatformMode *modes, int32_t count)
{
    // A count of zero or less empties the list, so setmode only accepts sizes when windowed.
    state.modes.assign(modes, modes + (count > 0 ? count : 0));
}

int32_t headlessframes() { return state.frames; }

const unsigned char *headlessframe(int32_t *pitch)
{
    const Surface *s = primary();
    if (!s)
        return nullptr;
    if (pitch)
        *pitch = s->pitch;
    return s->pixels.data();
}

uint32_t headlesspixel(int32_t x, int32_t y)
{
    const Surface *s = primary();
    if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height)
        return 0;
    const unsigned char *p = s->pixels.data() + size_t(y) * size_t(s->pitch) + size_t(x) * size_t(s->bytesperpixel);
    // The first byte becomes the lowest of the result. An out-of-range point, or no frame at all,
    // reads as 0.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

// Only the low byte indexes the table: code 0x141 sets entry 0x41.
void headlesskey(int32_t code, bool down) { state.keys[code & 0xFF] = down ? 0x80 : 0; }

void headlesstype(const char *text)
{
    // Each byte is queued as one WM_CHAR, read unsigned so bytes above 127 arrive as 128..255.
    for (const char *c = text; *c; c++)
        state.queue.push_back({WM_CHAR, uintptr_t(static_cast<unsigned char>(*c)), 0});
}

void headlessmouse(int32_t x, int32_t y, uint32_t buttons)
{
    // Only the two low bits of buttons are kept. Each coordinate keeps its low 16 bits, y in the
    // high half: x = -1, y = 2 gives 0x0002FFFF.
    state.queue.push_back({WM_MOUSEMOVE, uintptr_t(buttons & 3), intptr_t((uint32_t(y) & 0xFFFF) << 16 | (uint32_t(x) & 0xFFFF))});
}

void headlessmessage(uint32_t message, uintptr_t wparam, intptr_t lparam) { state.queue.push_back({message, wparam, lparam}); }

void headlessquit() { headlessmessage(WM_QUIT, 0, 0); }

void headlesspad(int32_t button, bool down)
{
    if (button < 0 || button >= padbuttons_count)
        return;
    uint32_t bit = 1u << button;
    // The held bit is recorded so that unplugging can send a release for the button.
    state.padheld = down ? state.padheld | bit : state.padheld & ~bit;
    headlessmessage(down ? WM_PADDOWN : WM_PADUP, uintptr_t(button), 0);
}

void headlessstick(int32_t axis, int32_t value)
{
    if (axis < 0 || axis > 1)
        return;
    // Clamped to the signed 16-bit range: 40000 becomes 32767.
    state.stick[axis] = value < -32768 ? -32768 : value > 32767 ? 32767 : value;
    headlessmessage(WM_PADSTICK, uintptr_t(axis), state.stick[axis]);
}

void headlesspadplug(bool attached)
{
    if (attached) {
        state.pads++;
        headlessmessage(WM_PADADDED, uintptr_t(state.pads), 0);
        return;
    }
    // Unplugging with no pad attached does nothing. Otherwise held buttons are released and
    // off-centre sticks recentred, each with its own message, before the removal message, which
    // carries the count that remains.
    if (state.pads == 0)
        return;
    for (int32_t b = 0; b < padbuttons_count; b++)
        if (state.padheld & (1u << b))
            headlesspad(b, false);
    for (int32_t axis = 0; axis < 2; axis++)
        if (state.stick[axis] != 0)
            headlessstick(axis, 0);
    state.pads--;
    headlessmessage(WM_PADREMOVED, uintptr_t(state.pads), 0);
}

void headlessfail(const char *step, uint32_t code, int32_t times) { state.failures.push_back({step, code, times}); }

void headlessclearfails() { state.failures.clear(); }

void headlessminimise(bool minimised)
{
    state.minimised = minimised;
    state.sleepsleft = state.restoreafter;
}

void headlessrestoreafter(int32_t sleeps)
{
    // A negative value is treated as 0; the countdown restarts from the new value.
    state.restoreafter = sleeps < 0 ? 0 : sleeps;
    state.sleepsleft = state.restoreafter;
}

uint32_t headlessslept() { return state.slept; }

void headlessonkeyboard(void (*hook)(int32_t reads)) { state.keyboardhook = hook; }

const char *headlessmessagebox() { return state.messagebox.c_str(); }

int32_t headlesssurfaces() { return int32_t(state.surfaces.size()); }

void headlesslose()
{
    // Only primaries are lost, as when a full-screen display loses its surfaces.
    for (auto &entry : state.surfaces)
        if (entry.second.primary)
            entry.second.lost = true;
}

void headlessonframe(void (*hook)()) { state.framehook = hook; }

int64_t headlessshownpixels() { return state.shownpixels; }

#include "app/title.h"

#include "app/help.h"
#include "app/screenmode.h"
#include "app/watch.h"
#include "gfx/display.h"
#include "gfx/draw.h"
#include "gfx/input.h"
#include "gfx/present.h"
#include "platform/platform.h"
#include "rules/rules.h"
#include "scores/replays.h"
#include "scores/upload.h"
#include "sound/sound.h"
#include "text/text.h"
#include "tiles/render.h"
#include "tiles/tileset.h"
#include "util/settings.h"
#include "util/timer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A double as an int, with damaged values (not a number, out of range) pinned to something drawable.
int32_t toint(double v)
{
    if (!(v == v))
        return 0;
    if (v <= -2147483648.0)
        return INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return (int32_t)v;
}

void drawright(int32_t right, int32_t y, const char *text, uint32_t colour)
{
    drawtext(right - textwidth(text), y, 0, text, colour);
}

// The Latin-1 byte of the character a UTF-8 sequence starting at p spells, -1 for a character the
// glyph file has no letter for, or -2 when the sequence is cut off by the end of the text; *length
// receives the bytes to step over.
int latin1(const unsigned char *p, size_t *length)
{
    unsigned c = p[0];
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
    *length = 1;
    if (n == 1)
        return c < 0x80 ? int(c) : -1;
    for (size_t k = 1; k < n; k++) {
        if (p[k] == 0)
            return -2;
        if ((p[k] & 0xC0) != 0x80)
            return -1; // a broken sequence: its lead byte is dropped, the next byte read afresh
    }
    *length = n;
    unsigned code = n == 2 ? (c & 0x1F) << 6 | (p[1] & 0x3F) : 0x100;
    return code >= 0xA0 && code <= 0xFF ? int(code) : -1;
}

// Name entry: the typed characters, oldest first, edit the name; the text is emptied, except for a
// character whose bytes have not all arrived. Typed text is UTF-8; a name holds the printable
// characters 32..126 and the Latin-1 letters 160..255 as single bytes, which the glyph file draws.
void takename(char *name)
{
    size_t length = std::strlen(name);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(typedtext);
    while (*p) {
        size_t step;
        int c = latin1(p, &step);
        if (c == -2) {
            std::memmove(typedtext, p, std::strlen(reinterpret_cast<const char *>(p)) + 1);
            return;
        }
        p += step;
        if (c == 8) {
            if (length > 0) {
                name[--length] = 0;
                playsound("type");
            }
        } else if (((c >= 32 && c <= 126) || c >= 160) && length < (size_t)maxnamelength) {
            name[length++] = (char)c;
            name[length] = 0;
            playsound("type");
        }
    }
    typedtext[0] = 0;
}

void enterresult(ScoreScreen *s)
{
    insertscore(*s->result, s->table);
    // When the file cannot be written the table on the screen keeps the new result all the same.
    HighScoreEntry *kept = copyscores(s->table);
    errno = 0;
    if (savescores(s->table, scorefilename)) {
        freescores(kept);
        s->table = loadscores(scorefilename);
    } else {
        s->table = kept;
        std::snprintf(s->savefailure, sizeof s->savefailure, "Could not save the high scores: %s",
                      errno != 0 ? std::strerror(errno) : "the file could not be written");
    }
    startupload(*s->result, uploadaddress());
    s->nameentry = false;
    s->tableversion++;
    playsound("entered");
}

// The screen's fixed distances (the name column, the table's top and bottom margins, the name line,
// the scroll arrows) are laid out for a screen 700 pixels high. Taller screens have larger text, so
// the distances grow with the height too, or the headings and rows would run into each other.
int32_t px(int32_t distance)
{
    return screenheight > 700 ? (int32_t)((int64_t)distance * screenheight / 700) : distance;
}

// Rows of the table that fit between its top and bottom margins, and the furthest it scrolls.
int32_t visiblerows(int32_t fh)
{
    int32_t room = screenheight - 2 * px(100);
    return room > 0 && fh > 0 ? room / fh : 0;
}
int32_t lastscroll(int32_t fh)
{
    int32_t n = scoreslots - visiblerows(fh);
    return n > 0 ? n : 0;
}

// A scroll arrow: a shaft and a head, in white lines a twelfth of the button thick, inside the
// square button at (x, y).
void drawarrow(int32_t x, int32_t y, int32_t size, bool up)
{
    float left = x + 0.2f * size, right = x + 0.8f * size, middle = x + 0.5f * size;
    float tip = up ? y + 0.2f * size : y + 0.8f * size, end = up ? y + 0.8f * size : y + 0.2f * size;
    float shoulder = y + 0.5f * size;
    int32_t thick = size / 12 > 1 ? size / 12 : 1;
    for (int32_t d = 0; d < thick; d++) {
        float o = d - 0.5f * (thick - 1);
        drawline(middle + o, tip, middle + o, end, 0xffffff);
        drawline(middle, tip + (up ? o : -o), left, shoulder + (up ? o : -o), 0xffffff);
        drawline(middle, tip + (up ? o : -o), right, shoulder + (up ? o : -o), 0xffffff);
    }
}

// The name as far as it fits in width pixels: whole characters, the stored name left whole.
void clippedname(const char *name, int32_t width, char *out, size_t size)
{
    std::snprintf(out, size, "%s", name);
    size_t n = std::strlen(out);
    while (n > 0 && textwidth(out) > width)
        out[--n] = 0;
}

// True once per press of the key: down now, up in the previous frame (bit of s->prevkeys).
bool pressed(ScoreScreen *s, int code, uint32_t bit)
{
    bool down = keydown(code), before = (s->prevkeys & bit) != 0;
    s->prevkeys = down ? s->prevkeys | bit : s->prevkeys & ~bit;
    return down && !before;
}

void drawrow(const ScoreScreen *s, int32_t i, int32_t y, bool hovered, uint32_t maxscore, uint32_t maxsmash, float maxtime)
{
    const int32_t W = screenwidth;
    const HighScoreEntry &e = s->table[i];
    char text[64];

    const int32_t fh = fontheight;

    std::snprintf(text, sizeof text, "%d.", i + 1);
    drawtext(0, y, 0, text, 0x0060ff);
    // The name stops short of the date column (which starts at a third of the width).
    char name[sizeof e.name];
    clippedname(e.name, W / 3 - px(100) - fh / 2, name, sizeof name);
    drawtext(px(100), y, 0, name, 0xe0e0e0);

    // The date column shows the day; hovering over it shows the time of day instead.
    char date[sizeof e.date];
    std::memcpy(date, e.date, sizeof date);
    date[sizeof date - 1] = 0;
    if (hovered) {
        drawright(W / 2 - 1, y, std::strlen(date) > 12 ? date + 12 : "", 0x707070);
    } else {
        date[11] = 0;
        drawright(W / 2 - 1, y, date, 0x707070);
    }

    int32_t scorewidth = 2 * W / 3 - W / 2 - 1;
    fillrect(W / 2, y, scorewidth, fh - 1, 0x003080);
    fillrect(W / 2, y, (int32_t)((uint64_t)scorewidth * e.score / maxscore), fh - 1, 0x0060ff);
    std::snprintf(text, sizeof text, "%u", e.score);
    drawright(2 * W / 3 - 1, y, text, 0xffffff);

    int32_t smashwidth = 5 * W / 6 - 2 * W / 3 - 1;
    fillrect(2 * W / 3, y, smashwidth, fh - 1, 0x402800);
    fillrect(2 * W / 3, y, (int32_t)((uint64_t)smashwidth * e.smash / maxsmash), fh - 1, 0x805000);
    std::snprintf(text, sizeof text, "%u", e.smash);
    drawright(5 * W / 6 - 1, y, text, 0xffa000);

    int32_t timewidth = W - 5 * W / 6 - 1;
    fillrect(5 * W / 6, y, timewidth, fh - 1, 0x004020);
    int32_t bar = toint((float)timewidth * e.time / maxtime);
    fillrect(5 * W / 6, y, bar < 0 ? 0 : (bar > timewidth ? timewidth : bar), fh - 1, 0x008040);
    std::snprintf(text, sizeof text, "%d:%02d", toint(std::floor(e.time / 60.f)), toint(std::fmod(std::floor((double)e.time), 60.0)));
    drawright(W - 1, y, text, 0x00ff80);
}

// A small arrow left of the name: this row's game can be watched again.
void drawreplaymark(int32_t x, int32_t y, int32_t fh)
{
    int32_t h = fh / 2, top = y + (fh - h) / 2;
    for (int32_t j = 0; j < h; j++)
        fillrect(x, top + j, 1 + (j < h / 2 ? j : h - 1 - j), 1, 0x60a0ff);
}

void togglecolourblind(const ScoreScreen *s)
{
    freetileset();
    colourblind = !colourblind;
    maketileset(s->cell, s->cell);
    setsetting("colourblind", colourblind ? "1" : "0");
}

// The upload's end sounds once, when the screen first shows it.
void hearupload(ScoreScreen *s)
{
    int status = uploadstatus.load();
    if (status == s->uploadheard)
        return;
    s->uploadheard = status;
    if (status == 2 || status == 3)
        playsound(status == 2 ? "uploadok" : "uploadfailed");
}

// The top of table row i on the screen, and whether it is shown at all.
int32_t rowtop(const ScoreScreen *s, int32_t i) { return (i - s->scroll) * fontheight + px(100); }
bool rowshown(int32_t y) { return y >= px(100) && y + fontheight <= screenheight - px(100); }

// The bottom line's texts: entering a name with a pad, the title screen with a pad, and with the keyboard.
const char *const bottomlines[] = {
    "Up/down letter, right next, left back, B rub out, A done.",
    "Press A to start, Y for colourblind mode, up/down to scroll.",
    "Press space to start, Q to quit game or Escape to exit. F1 for help.",
};

// Where the colourblind preview goes (its gems are drawn from x + cell, its label above them): in
// the middle of the bottom edge, moved right past the bottom line where a narrow screen makes that
// line reach the middle, and up over it where even the right edge leaves no room. Selects ":".
void previewplace(const ScoreScreen *s, int32_t *x, int32_t *y, int32_t *linewidth = nullptr)
{
    const int32_t W = screenwidth, H = screenheight;
    setfont(":");
    int32_t line = 0;
    for (const char *text : bottomlines)
        line = imax(line, textwidth(text));
    if (linewidth)
        *linewidth = line;
    int32_t gap = s->cell / 2;
    *x = W / 2, *y = H - s->cell;
    if (line + gap <= *x + s->cell)
        return;
    *x = W - 9 * s->cell;
    if (line + gap <= *x + s->cell)
        *x = line + gap - s->cell;
    else
        *x = W / 2, *y = H - s->cell - fontheight;
}

// Everything that stays put from frame to frame, drawn onto black in the order the screen is read:
// title, name line or key help and upload status, headings, rows, arrows, the gem preview.
void drawbackground(const ScoreScreen *s, const ScreenLook &look)
{
    const int32_t W = screenwidth, H = screenheight;
    setfont(":");
    int32_t fh = fontheight;
    drawtext(0, 0, 0, "Tessary High Scores", 0xffffff);
    if (s->savefailure[0])
        drawright(W - 1, fh, s->savefailure, 0xff0000);
    if (look.typing) {
        drawtext(0, px(50), 0, "Enter name:", 0xffffff);
        drawtext(W / 8, px(50), 0, s->result->name, 0xffffff);
        if (look.pad)
            drawtext(0, H - fh, 0, bottomlines[0], 0xffffff);
    } else {
        if (look.pad)
            drawtext(0, H - fh, 0, bottomlines[1], 0xffffff);
        else
            drawtext(0, H - fh, 0, bottomlines[2], 0xffffff);
        switch (look.status) {
        case 1: drawtext(2 * W / 3, 0, 0, "Uploading score...", 0x00ffff); break;
        case 2: drawtext(2 * W / 3, 0, 0, "Score upload successful!", 0x00ff00); break;
        case 3: drawtext(2 * W / 3, 0, 0, "Score upload failed.", 0xff0000); break;
        default: break;
        }
    }

    setfont(":bold:scale=80%");
    fh = fontheight;
    int32_t yh = (int32_t)(px(100) - 1.5 * fh);
    drawtext(px(100), yh, 0, "Name", 0xffffff);
    drawright(W / 2 - 1, yh, "Date", 0x707070);
    drawright(2 * W / 3 - 1, yh, "Score", 0xffffff);
    drawright(5 * W / 6 - 1, yh, "Best Smash", 0xffffff);
    drawright(W - 1, yh, "Time", 0xffffff);

    setfont(":");
    fh = fontheight;
    uint32_t maxscore = 1, maxsmash = 1;
    float maxtime = 1.f;
    for (int i = 0; i < scoreslots; i++) {
        maxscore = s->table[i].score > maxscore ? s->table[i].score : maxscore;
        maxsmash = s->table[i].smash > maxsmash ? s->table[i].smash : maxsmash;
        maxtime = s->table[i].time > maxtime ? s->table[i].time : maxtime;
    }
    for (int32_t i = 0; i < scoreslots; i++)
        if (rowshown(rowtop(s, i))) {
            drawrow(s, i, rowtop(s, i), i == look.hovered, maxscore, maxsmash, maxtime);
            if (!look.typing && hasreplay(s->table[i]))
                drawreplaymark(px(100) - fh, rowtop(s, i), fh);
        }

    fillrect(px(1), px(81), px(18), px(18), look.overup ? 0x505090 : 0x505050);
    drawarrow(px(1), px(81), px(18), true);
    fillrect(px(1), H - px(99), px(18), px(18), look.overdown ? 0x505090 : 0x505050);
    drawarrow(px(1), H - px(99), px(18), false);

    int32_t px0, py0;
    previewplace(s, &px0, &py0);
    for (int32_t k = 1; k <= 8 && tileset; k++)
        drawtile(px0 + k * s->cell, py0, tileset->tiles[k]);
    drawtext(px0 + s->cell, py0 - fontheight, 0, "Toggle colourblind mode", 0xffffff);
}

} // namespace

namespace {

// What one frame of the screen reads: the keys, mouse and wheel as the last pump left them, with the
// presses told apart from keys held since an earlier frame.
struct TitleInput {
    bool enter, space, quit, mute;     // Enter, Space, Q and M down (Enter and Space not held from the game)
    bool escape;                       // Escape down
    bool help, fullscreen;             // F1 (or H outside name entry) and F11 went down
    bool pageup, pagedown, home, end;  // went down
    int32_t mousex, mousey;            // the pointer
    bool button, click;                // a mouse button down; one went down in this frame
    int32_t notches;                   // wheel notches turned, away from the player positive
};

TitleInput readinput(ScoreScreen *s)
{
    TitleInput in{};
    s->enterheld = s->enterheld && keydown(VK_RETURN);
    s->spaceheld = s->spaceheld && keydown(VK_SPACE);
    in.enter = keydown(VK_RETURN) && !s->enterheld;
    in.space = keydown(VK_SPACE) && !s->spaceheld;
    in.quit = keydown(VK_Q);
    in.mute = keydown(VK_M);
    in.escape = keydown(VK_ESCAPE);
    uint8_t held = (keydown(VK_F1) ? 1 : 0) | (keydown(VK_H) && !s->nameentry ? 2 : 0) | (keydown(VK_F11) ? 4 : 0);
    uint8_t fresh = held & ~s->helpkeys;
    s->helpkeys = held;
    in.help = (fresh & 3) != 0;
    in.fullscreen = (fresh & 4) != 0;
    in.pageup = pressed(s, VK_PRIOR, 1);
    in.pagedown = pressed(s, VK_NEXT, 2);
    in.home = pressed(s, VK_HOME, 4);
    in.end = pressed(s, VK_END, 8);
    in.mousex = mousex, in.mousey = mousey;
    in.button = mousebuttons != 0;
    in.click = in.button && s->prevbutton == 0;
    s->prevbutton = mousebuttons;
    // Whole notches scroll; the rest of a turn waits for the next frame.
    in.notches = mousewheel / 120;
    mousewheel %= 120;
    return in;
}

// The table row under the pointer in the columns from left to right, or -1.
int32_t rowat(const ScoreScreen *s, const TitleInput &in, int32_t left, int32_t right)
{
    if (in.mousex < left || in.mousex >= right)
        return -1;
    for (int32_t i = 0; i < scoreslots; i++) {
        int32_t y = rowtop(s, i);
        if (rowshown(y) && in.mousey >= y && in.mousey < y + fontheight)
            return i;
    }
    return -1;
}

bool overup(const TitleInput &in) { return in.mousex < px(20) && in.mousey >= px(80) && in.mousey < px(100); }
bool overdown(const TitleInput &in)
{
    return in.mousex < px(20) && in.mousey >= screenheight - px(100) && in.mousey < screenheight - px(80);
}

// Acts on one frame's input and says what the frame is to show. covered is set when a page or a
// replay took over the display: the frame is not drawn, and the next one starts from fresh input.
TitleEnd update(ScoreScreen *s, const TitleInput &in, ScreenLook *look, bool *covered)
{
    *covered = false;
    *look = ScreenLook{};
    // The keys the last frame's pump brought first: they end the screen or cover it.
    if (in.escape)
        return TitleEnd::quit;
    if (in.help || in.fullscreen) {
        *covered = true;
        if (in.help) {
            if (!showhelp())
                return TitleEnd::close;
            s->drawnvalid = false; // the page covered both banks
        }
        if (in.fullscreen) {
            switchscreen();
            s->cell = screenheight / wellrows;
            maketileset(s->cell, s->cell);
            s->drawnvalid = false; // new banks at the new size
        }
        return TitleEnd::goeson;
    }

    // The frame shows the name line while a name is being entered, the one entered in it included.
    look->typing = s->nameentry;
    look->pad = padcount > 0;
    if (s->nameentry) {
        // Typing goes on at the end of the name, and the pad's cursor follows it there.
        bool typed = typedtext[0] != 0;
        takename(s->result->name);
        if (typed)
            s->pad.cursor = (int32_t)std::strlen(s->result->name);
        bool padfinished = padnameentry(&s->pad, s->result->name, gettime());
        std::memcpy(look->name, s->result->name, sizeof look->name);
        if (in.enter || padfinished)
            enterresult(s);
    } else {
        PadBrowse pad = padbrowse(&s->pad, gettime());
        if (in.quit)
            return TitleEnd::quit;
        if (in.space || pad.start)
            s->done = true;
        s->padscroll = pad.scroll;
        if (pad.colourblind)
            togglecolourblind(s);
        mutekey(in.mute);
        hearupload(s);
        // The status shown is the one just heard, whatever the upload's thread does meanwhile.
        look->status = uploadstatus.load();
    }

    setfont(":");
    const int32_t fh = fontheight;
    int32_t clicked = in.click && !s->nameentry ? rowat(s, in, px(20), screenwidth / 3) : -1;
    if (clicked >= 0 && hasreplay(s->table[clicked])) {
        *covered = true;
        if (!watchtablereplay(s->table[clicked]))
            return TitleEnd::close;
        // The replay had tiles of its own cell size and left its board in the banks.
        maketileset(s->cell, s->cell);
        clearbank(0);
        s->drawnvalid = false;
        s->prevbutton = mousebuttons;
        return TitleEnd::goeson;
    }

    if (overup(in) && in.button && s->scroll > 0)
        s->scroll--;
    int32_t last = lastscroll(fh), page = visiblerows(fh) > 1 ? visiblerows(fh) - 1 : 1;
    if (overdown(in) && in.button && s->scroll < last)
        s->scroll++;
    // The wheel scrolls three rows a notch; Page Up and Page Down a screenful less one row, Home and
    // End to either end; once per press.
    int32_t target = s->scroll - 3 * in.notches + s->padscroll;
    s->padscroll = 0;
    if (in.pageup)
        target -= page;
    if (in.pagedown)
        target += page;
    if (in.home)
        target = 0;
    if (in.end)
        target = last;
    int32_t top = last > s->scroll ? last : s->scroll;
    s->scroll = target < 0 ? 0 : target > top ? top : target;
    // Once per press, not once per frame the button is held.
    int32_t px0, py0;
    previewplace(s, &px0, &py0);
    if (in.click && in.mousex >= px0 + s->cell && in.mousex <= px0 + 8 * s->cell && in.mousey >= py0 - fontheight &&
        in.mousey < py0 + s->cell)
        togglecolourblind(s);

    look->scroll = s->scroll;
    look->hovered = rowat(s, in, screenwidth / 3, screenwidth / 2);
    look->overup = overup(in);
    look->overdown = overdown(in);
    look->colourblind = colourblind;
    look->tableversion = s->tableversion;
    return TitleEnd::goeson;
}

// Draws the frame: the background when it would show something else, then what moves over it.
void draw(ScoreScreen *s, const ScreenLook &look)
{
    const int32_t W = screenwidth;
    setfont(":");
    const int32_t fh = fontheight;

    // The frame starts as a copy of the background; only when the background would show something
    // else is it drawn again.
    if (!s->drawnvalid || !(look == s->drawn)) {
        swapbanks();
        clearbank(0);
        drawbackground(s, look);
        swapbanks();
        copyback();
        s->drawn = look;
        s->drawnvalid = true;
    }

    // What moves: the caret, the pulse of the entered result's row, the pointer. None of them
    // overlaps anything drawn after it in the background, so drawing them last changes nothing.
    setfont(":");
    if (look.typing) {
        const char *name = s->result->name;
        // The caret blinks on the screen's clock, like the pulse below.
        uint32_t blink = (uint64_t)(gettime() * 10.0) % 2 == 0 ? 0x808080 : 0xffffff;
        if (s->pad.cursor < (int32_t)std::strlen(name)) {
            // The pad's letter is underlined.
            char before[sizeof s->result->name], letter[2] = {name[s->pad.cursor], 0};
            std::snprintf(before, sizeof before, "%.*s", (int)s->pad.cursor, name);
            float x0 = (float)(W / 8 + textwidth(before)), x1 = x0 + (float)textwidth(letter);
            drawline(x0, (float)(px(50) + fh), x1, (float)(px(50) + fh), blink);
        } else {
            float x = (float)(W / 8 + textwidth(name) + 1);
            drawline(x, (float)px(50), x, (float)(px(50) + fh), blink);
        }
    }
    if (s->result) {
        double pulse = std::sin(5.0 * gettime());
        uint32_t g = (uint32_t)std::floor(255.0 * pulse * pulse * pulse * pulse);
        uint32_t grey = g << 16 | g << 8 | g;
        for (int32_t i = 0; i < scoreslots; i++) {
            int32_t y = rowtop(s, i);
            if (rowshown(y) && std::memcmp(&s->table[i], s->result, sizeof *s->result) == 0) {
                screenline(0, (float)(y - 1), (float)W, (float)(y - 1), grey);
                screenline(0, (float)(y + fh - 1), (float)W, (float)(y + fh - 1), grey);
            }
        }
    }
    drawpointer();
}

} // namespace

void openscorescreen(ScoreScreen *s, HighScoreEntry *result)
{
    s->result = result;
    s->cell = screenheight / wellrows;
    // The gem preview's tiles come once the first frame is up (scoreframe): the rest of the
    // screen shows without waiting for them.
    freetileset();
    s->table = loadscores(scorefilename);
    uploadstatus = 0;
    if (result)
        result->name[sizeof result->name - 1] = 0;
    s->nameentry = result && result->score >= s->table[scoreslots - 1].score;
    typedtext[0] = 0;
    s->scroll = 0;
    s->prevbutton = 0;
    s->uploadheard = 0;
    s->done = false;
    s->savefailure[0] = 0;
    mousewheel = 0; // turned during the game
    // Enter and Space still down from the game (a drop as the last piece landed) were pressed
    // before this screen: they count only once released and pressed again. A fresh read also
    // catches a tap that came and went since the last one.
    platformkeyboard(keys);
    s->enterheld = keydown(VK_RETURN);
    s->spaceheld = keydown(VK_SPACE);
    s->prevkeys = ~0u;
    padopenscreen(&s->pad, result ? result->name : nullptr);
    s->padscroll = 0;
    s->helpkeys = 0x07; // keys held on arrival count only after they are let go
    s->tableversion = 0;
    // The screen draws its own background into the background bank (a game clears it first).
    s->drawnvalid = false;
}

TitleEnd scoreframe(ScoreScreen *s)
{
    TitleInput in = readinput(s);
    ScreenLook look;
    bool covered;
    TitleEnd end = update(s, in, &look, &covered);
    if (end != TitleEnd::goeson || covered)
        return end;
    draw(s, look);
    cclb();
    if (!tileset) {
        // The first frame is up without the gem preview; its tiles now, drawn by the next frame.
        maketileset(s->cell, s->cell);
        s->drawnvalid = false;
    }
    if (dealwithmessages() != 0)
        return TitleEnd::close;
    return s->done ? TitleEnd::play : TitleEnd::goeson;
}

void closescorescreen(ScoreScreen *s)
{
    // Space must not reach the next game as a key press; the short sleep keeps the wait from
    // spinning a core while the key is held.
    while (keydown(VK_SPACE) && dealwithmessages() == 0)
        platformsleep(5);
    savescores(s->table, scorefilename);
    s->table = nullptr;
    freetileset();
}

uint32_t restafter(const ScoreScreen *s)
{
    // Held keys, buttons and pads act every frame (the scroll arrows, the pad's repeat).
    bool held = mousebuttons != 0 || padcount > 0 || typedtext[0] != 0 || mousewheel != 0;
    for (int code = 0; code < 256 && !held; code++)
        held = keydown(code);
    if (held || !s->drawnvalid)
        return 0;
    if (s->nameentry)
        return 100 - (uint32_t)(uint64_t)(gettime() * 1000.0) % 100; // the caret changes every tenth of a second
    if (s->result)
        return 50; // the pulse steps at 20 Hz
    return 250;
}

TitleEnd scorescreen(HighScoreEntry *result)
{
    ScoreScreen s;
    openscorescreen(&s, result);
    TitleEnd end;
    while ((end = scoreframe(&s)) == TitleEnd::goeson) {
        finishsound(); // the sounds come in once the first frame is up
        platformwaitmessage(restafter(&s));
    }
    if (end == TitleEnd::play) {
        closescorescreen(&s);
    } else {
        // The table was saved when the result went into it.
        freescores(s.table);
        s.table = nullptr;
        freetileset();
    }
    return end;
}

void colourblindpreview(const ScoreScreen *s, int32_t *x, int32_t *y, int32_t *w, int32_t *h, int32_t *linewidth)
{
    int32_t left, top;
    previewplace(s, &left, &top, linewidth);
    *x = left + s->cell, *y = top, *w = 8 * s->cell, *h = s->cell;
}

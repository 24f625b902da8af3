/*
 * Draws and runs the help page: a title, two columns of keys with their gamepad buttons, the gems
 * with tile, name, value and square effect, then the scoring rules, replays and file locations.
 * page lays all of this out at one body size, either only measuring it or drawing it, and reports
 * any line that overruns its column. drawhelp tries the sizes from largest to smallest until the
 * page fits, and keeps the choice while the screen size stays the same. showhelp redraws the page
 * every frame until a key or click arrives.
 */
#include "app/help.h"

#include "app/presses.h"
#include "gfx/display.h"
#include "gfx/draw.h"
#include "gfx/input.h"
#include "gfx/present.h"
#include "rules/gems.h"
#include "scores/hiscores.h"
#include "scores/upload.h"
#include "text/text.h"
#include "tiles/tileset.h"
#include "util/settings.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// One row of a key table: the key, its gamepad button and what it does, drawn in three columns.
struct KeyLine {
    const char *key, *pad, *what; // pad: the gamepad's button for it, "" when it has none
};

// The rows appear on screen in this order.
const KeyLine gamekeys[] = {
    {"Left, Right", "d-pad, stick", "move the piece"},
    {"Up, Down", "d-pad, stick, Y, X", "cycle the piece's colours"},
    {"Enter", "A", "drop the piece"},
    {"Shift", "B", "hold: the smash in slow motion"},
    {"P or Pause", "Start", "pause and go on"},
    {"F1", "", "this page (pauses the game)"},
    {"F11", "", "window or full screen"},
    {"M", "", "sound off or on"},
    {"Q", "Back, held 1 s", "end the game"},
    {"Escape", "", "ask to quit: Escape again quits, P goes on"},
    {"system key", "", "minimise (also Ctrl+Escape)"},
};

const KeyLine titlekeys[] = {
    {"Space", "A", "start a game"},
    {"type, Enter", "d-pad, A", "your name, when the result made the table"},
    {"H or F1", "", "this page"},
    {"F11", "", "window or full screen"},
    {"M", "", "sound off or on"},
    {"Q or Escape", "", "quit Tessary"},
    {"click the gems", "Y", "colourblind patterns on or off"},
    {"arrows at left", "d-pad", "scroll the table"},
};

// These lines are drawn exactly as given, so the wrapping is done here by hand; a line too wide
// for the screen makes page report that this size does not fit.
const char *scoring[] = {
    "A run of 3 or more of one colour in a line scores gem value \xD7 multiplier \xD7 1 upright, 2 across,",
    "3 on a diagonal rising to the right, 4 on one falling to the right, and \xD7 4 for a run of 4,",
    "10 for 5, 40 for 6, 100 for 7. A 2\xD7" "2 square scores gem value \xD7 multiplier \xD7 5, and does what",
    "the table above says. Every further pass of bursts after one landing doubles its points: a smash.",
    "The multiplier (the red x) starts at 1; every red square adds 4, and every new piece takes 1 off",
    "again, except the piece after a red square.",
    "The game is lost when a piece lands where it appeared, at the top of the well; pieces fall faster",
    "as the game goes on. Q ends the game with its result; Escape twice quits and loses it.",
};

// Watching replays, and the mark the leaderboard gives them.
const char *replaylines[] = {
    "Every finished game is kept as a replay: click a row with a small blue arrow on the title screen,",
    "or run  tessary --replay FILE  (hold Space for four times the speed, Escape ends it).",
    "On the leaderboard a green \x02\x01\x10 marks a verified result: the server played the game's replay",
    "again and it gave the same score. Click the \x02\x01\x10 to download that replay.",
};

// The leaderboard lives on the score server the results are uploaded to.
std::string leaderboard()
{
    std::string address = uploadaddress();
    size_t start = address.find("://");
    // The search starts after "://" so that the scheme's slashes are skipped; with no slash after
    // the host, the address is returned unchanged.
    size_t slash = address.find('/', start == std::string::npos ? 0 : start + 3);
    return slash == std::string::npos ? address : address.substr(0, slash) + "/";
}

std::string datafolder()
{
    // Falls back to "." when the working folder cannot be read.
    std::error_code ec;
    std::string here = std::filesystem::current_path(ec).string();
    return ec ? std::string(".") : here;
}

// The page at one text size: measures it (draw false) or draws it. Returns the height it takes and
// sets fits to whether every line keeps inside its column.
int32_t page(const char *body, int32_t top, bool draw, bool *fits)
{
    const int32_t W = screenwidth, H = screenheight;
    // m is a fortieth of the screen height, but at least 4. colwidth is half the width less one
    // and a half margins: at 1280x720, m is 18 and colwidth is 640 - 18 - 9 = 613.
    const int32_t m = imax(4, H / 40);
    const int32_t colwidth = W / 2 - m - m / 2;
    int32_t y = top + m, widest = 0;
    // Every text passes through here: it records how far the worst overflow exceeds its room, and
    // it draws only when draw is set. Measuring and drawing therefore follow the same layout.
    auto text = [&](int32_t x, int32_t ty, const char *t, uint32_t colour, int32_t room) {
        int32_t w = textwidth(t);
        if (w > room)
            widest = imax(widest, w - room + 1);
        if (draw)
            drawtext(x, ty, 0, t, colour);
    };
    const uint32_t heading = 0xFFD060, keycolour = 0x80C0FF, padcolour = 0x80E0A0, plain = 0xE0E0E0;

    setfont("normal");
    setfont(":bold:scale=150%");
    text(m, y, "Tessary: how to play", 0xFFFFFF, W - 2 * m);
    y += fontheight + m / 2;

    // The keys, in two columns: in a game, and on the title and high-score screen.
    std::string bold = std::string(body) + ":bold";
    // bold is the body's options followed by ":bold". Both columns start at the same row, and
    // bottom ends at the lower column's end, so the next section clears both.
    int32_t columntop = y, bottom = y;
    for (int col = 0; col < 2; col++) {
        const KeyLine *lines = col == 0 ? gamekeys : titlekeys;
        size_t count = col == 0 ? std::size(gamekeys) : std::size(titlekeys);
        int32_t x = col == 0 ? m : W / 2 + m / 2, ty = columntop;
        setfont("normal");
        setfont(bold.c_str());
        text(x, ty, col == 0 ? "In a game" : "On the title and high-score screen", heading, colwidth);
        ty += fontheight;
        // The key and button columns are as wide as their widest entry plus a margin, measured in
        // the bold font they are drawn in.
        int32_t keywidth = 0, padwidth = 0;
        for (size_t i = 0; i < count; i++) {
            keywidth = imax(keywidth, textwidth(lines[i].key));
            padwidth = imax(padwidth, textwidth(lines[i].pad));
        }
        keywidth += m;
        padwidth += m; // the gamepad's buttons, a column between the keys and what they do
        setfont("normal");
        setfont(body);
        for (size_t i = 0; i < count; i++) {
            setfont("normal");
            setfont(bold.c_str());
            text(x, ty, lines[i].key, keycolour, colwidth);
            // An empty button draws nothing, but the column keeps its place.
            text(x + keywidth, ty, lines[i].pad, padcolour, colwidth - keywidth);
            setfont("normal");
            setfont(body);
            // The room shrinks by the two columns before it, so a long description counts as not
            // fitting.
            text(x + keywidth + padwidth, ty, lines[i].what, plain, colwidth - keywidth - padwidth);
            ty += fontheight;
        }
        bottom = imax(bottom, ty);
    }
    y = bottom + m / 2;

    // The gems, each as the game draws it, with its value and its square's effect.
    setfont("normal");
    setfont(bold.c_str());
    text(m, y, "The gems: value, and what a 2\xD7" "2 square of them does", heading, W - 2 * m);
    y += fontheight;
    setfont("normal");
    setfont(body);
    // cell comes from the first gem's tile when a tile set is loaded, and otherwise from the font
    // height. A row is the taller of cell and the font, plus a small gap.
    int32_t cell = tileset && tileset->tiles[1] ? tileset->tiles[1][1] : fontheight;
    int32_t rowheight = imax(cell, fontheight) + imax(2, m / 4);
    int32_t namewidth = 0;
    for (int32_t v = 1; v <= gemcolours; v++)
        namewidth = imax(namewidth, textwidth(gems[v].name));
    // The value column is the width of "30" plus a margin, and each value is right-aligned half a
    // margin short of its end.
    int32_t valuewidth = textwidth("30") + m;
    for (int32_t k = 0; k < gemcolours; k++) {
        const GemColour &gem = gems[k + 1];
        std::string value = std::to_string(gem.base);
        // Gems 1 to 4 go down the left column and the rest down the right; k % 4 picks the row
        // within a column.
        int32_t x = k < 4 ? m : W / 2 + m / 2, ty = y + (k % 4) * rowheight;
        // When only measuring, or when there is no tile, the tile is skipped but the text keeps
        // its place.
        if (draw && tileset && tileset->tiles[k + 1])
            drawtile(x, ty, tileset->tiles[k + 1]);
        // The text is centred vertically on the tile.
        int32_t tx = x + cell + m / 2, texty = ty + (cell - fontheight) / 2;
        text(tx, texty, gem.name, plain, colwidth);
        text(tx + namewidth + valuewidth - textwidth(value.c_str()) - m / 2, texty, value.c_str(), 0xFFA000,
             colwidth);
        // name, then the value right-aligned in its own column, then the effect
        text(tx + namewidth + valuewidth, texty, gem.effect, plain, colwidth - (tx - x) - namewidth - valuewidth);
    }
    // Four rows are reserved, however many gems there are.
    y += 4 * rowheight + m / 2;

    setfont("normal");
    setfont(bold.c_str());
    text(m, y, "Scoring, the multiplier and the end of a game", heading, W - 2 * m);
    y += fontheight;
    setfont("normal");
    setfont(body);
    for (const char *line : scoring) {
        text(m, y, line, plain, W - 2 * m);
        y += fontheight;
    }
    y += m / 2;

    setfont("normal");
    setfont(bold.c_str());
    text(m, y, "Replays", heading, W - 2 * m);
    y += fontheight;
    setfont("normal");
    setfont(body);
    for (const char *line : replaylines) {
        text(m, y, line, plain, W - 2 * m);
        y += fontheight;
    }
    y += m / 2;

    setfont("normal");
    setfont(bold.c_str());
    text(m, y, "Files", heading, W - 2 * m);
    y += fontheight;
    setfont("normal");
    setfont(body);
    std::string folder = datafolder();
    // Paths are shown as the working folder plus a file name; an empty settingspath means that no
    // settings file is in use.
    std::string lines[3] = {
        "High scores: " + folder + "/" + scorefilename + "    Leaderboard: " + leaderboard(),
        "Your smashes as pictures: run tessary-gallery, then open " + folder + "/gallery/index.html",
        "Settings are remembered in " + (settingspath().empty() ? std::string("no file (no HOME)") : settingspath()),
    };
    for (const std::string &line : lines) {
        text(m, y, line.c_str(), plain, W - 2 * m);
        y += fontheight;
    }
    y += m / 2;
    text(m, y, "Press any key to close this page.", 0xA0A0A0, W - 2 * m);
    y += fontheight + m;
    setfont("normal");
    *fits = widest == 0;
    // The height counts from top and includes a bottom margin; fits is true only when no text
    // overflowed.
    return y - top;
}

} // namespace

void drawhelp()
{
    // The whole frame is cleared to dark blue on each call.
    fillrect(0, 0, screenwidth, screenheight, 0x101828);
    // The largest text size at which the page fits the screen, in the middle of it.
    static const char *const sizes[] = {":",          ":scale=90%", ":scale=80%", ":scale=70%",
                                        ":scale=60%", ":scale=50%", ":scale=40%", ":scale=30%"};
    // Measured once per screen size, not every frame the page is up.
    static int32_t measuredwidth = 0, measuredheight = 0, height = 0;
    static const char *body = nullptr;
    // The chosen size is reused while the screen size is unchanged, and a resize measures again.
    if (body && measuredwidth == screenwidth && measuredheight == screenheight) {
        bool fits;
        page(body, imax(0, (screenheight - height) / 2), true, &fits);
        return;
    }
    measuredwidth = screenwidth, measuredheight = screenheight;
    // If no size fits, the smallest is kept, and height is its measurement, so a page taller than
    // the screen is drawn from the top.
    body = sizes[std::size(sizes) - 1];
    for (const char *size : sizes) {
        bool fits;
        // The first size whose height fits and whose lines all fit wins. On a 720-high screen, a
        // size measuring 660 is drawn from (720 - 660) / 2 = 30.
        height = page(size, 0, false, &fits);
        if (height <= screenheight && fits) {
            body = size;
            break;
        }
    }
    bool fits;
    page(body, imax(0, (screenheight - height) / 2), true, &fits);
}

bool showhelp()
{
    KeyPresses p;
    watchpresses(p);
    for (;;) {
        drawhelp();
        // The page is redrawn and shown every frame before input is polled.
        showbank();
        if (dealwithmessages() != 0)
            return false;
        bool key = anypress(p) != 0, click = clicked(p);
        if (key || click)
            break;
    }
    bool going = waitkeysup();
    // The frame is cleared only after the keys are released.
    clearbank(0);
    return going;
}

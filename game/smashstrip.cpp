// Drawing a smash strip frame by frame with the game's tiles and smash panel.
#include "game/smashstrip.h"
#include "game/draw.h"
#include "gfx/display.h"
#include "text/text.h"
#include "tiles/tileset.h"

#include <cstdio>

namespace {

// The last row in rows top..bottom - 1 that has a lit pixel in columns left..right - 1, or top - 1.
int32_t lastlitrow(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    for (int32_t y = bottom - 1; y >= top; y--) {
        const unsigned char *p = shadpixels + (ptrdiff_t)y * shadpitch + (ptrdiff_t)left * colourmode;
        for (int32_t x = left; x < right; x++, p += colourmode)
            if (p[0] | p[1] | p[2])
                return y;
    }
    return top - 1;
}

// The rows a strip shows, from the floor up: every row that holds a gem in any of its boards and one
// row of air above the highest, so a smash at the bottom of the well is not a picture of empty cells.
int32_t shownrows(int32_t columns, int32_t rows, const std::vector<const std::vector<uint8_t> *> &boards)
{
    int32_t top = 0; // the floor
    for (const std::vector<uint8_t> *board : boards)
        for (int32_t c = 1; c < columns - 1; c++)
            for (int32_t r = rows - 1; r > top; r--) {
                uint8_t v = (*board)[(size_t)c * rows + r];
                if (v >= 1 && v <= 8) {
                    top = r;
                    break;
                }
            }
    return top + 2 < rows ? top + 2 : rows;
}

// One frame at the target's top-left: label, the bottom shown rows of the well, outlines, then the
// panel drawn once to find how tall its list is and again at that height. Returns the height used.
int32_t drawframe(const StripFrame &f, int32_t columns, int32_t rows, int32_t shown, const std::vector<uint8_t> &board,
                  const std::vector<uint8_t> *bursts, const Array &events, const char *label, uint32_t labelcolour)
{
    const int32_t m = f.margin, cell = f.cell;
    fillrect(0, 0, f.width, f.bankheight, 0);
    setfont("normal");
    drawtext(m, m / 2, 0, label, labelcolour);

    for (int32_t c = 0; c < columns; c++)
        for (int32_t r = 0; r < shown; r++) {
            int32_t x = m + c * cell, y = f.welltop + (shown - 1 - r) * cell;
            uint8_t v = board[(size_t)c * rows + r];
            drawtile(x, y, tileset->tiles[v <= 9 ? v : 0]);
            if (bursts && (*bursts)[(size_t)c * rows + r]) {
                drawrect(x, y, cell - 1, cell - 1, burstoutline);
                drawrect(x + 1, y + 1, cell - 3, cell - 3, burstoutline);
            }
        }

    int32_t left = m, right = m + columns * cell, limit = f.bankheight - m;
    drawsmashlist(events, f.unit, left + 5, f.paneltop + 5, right - 5, limit - 5);
    int32_t lit = lastlitrow(left, right, f.paneltop, f.bankheight);
    fillrect(left, f.paneltop, right - left, f.bankheight - f.paneltop, 0);
    int32_t bottom = lit + 1 + 8;
    if (bottom < f.paneltop + 12)
        bottom = f.paneltop + 12;
    if (bottom > limit)
        bottom = limit;
    drawsmashpanel(events, f.unit, left, f.paneltop, right, bottom);
    return bottom + m;
}

// Copies the frame at the target's top-left into column index of the strip, as red, green, blue.
void copyframe(const StripFrame &f, int32_t index, SmashStrip &strip, int32_t height)
{
    for (int32_t y = 0; y < height; y++) {
        const unsigned char *src = shadpixels + (ptrdiff_t)y * shadpitch;
        uint8_t *dst = strip.rgb.data() + ((size_t)y * strip.width + (size_t)index * f.width) * 3;
        for (int32_t x = 0; x < f.width; x++, src += colourmode, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
}

} // namespace

StripFrame stripframe(int32_t columns, int32_t rows, int32_t cell)
{
    StripFrame f{};
    setfont("normal");
    f.cell = cell;
    f.margin = cell / 2 > 4 ? cell / 2 : 4;
    f.width = columns * cell + 2 * f.margin;
    f.welltop = f.margin / 2 + fontheight + f.margin / 2;
    f.paneltop = f.welltop + rows * cell + f.margin / 2;
    f.bankheight = f.paneltop + rows * cell + f.margin;
    // The panel's small gems are those of a screen as tall as the game's well in cells of this size.
    f.unit = wellrows * cell / 128 > 1 ? wellrows * cell / 128 : 1;
    return f;
}

SmashStrip drawstrip(const SmashRecord &rec, const SmashReplay &replay, int32_t cell)
{
    SmashStrip strip;
    StripFrame f = stripframe(rec.columns, rec.rows, cell);
    if (shadpixels == nullptr || tileset == nullptr || tileset->tiles[0][0] != cell || screenwidth < f.width ||
        screenheight < f.bankheight)
        return strip;

    int32_t frames = replay.agrees ? (int32_t)replay.passes.size() : 1;
    if (frames > stripmaxframes)
        frames = stripmaxframes;
    if (frames < 1)
        return strip;
    strip.width = frames * f.width;
    strip.rgb.assign((size_t)strip.width * f.bankheight * 3, 0);

    Array events;
    arrayinit(&events, sizeof(SmashEvent));
    std::vector<const std::vector<uint8_t> *> boards;
    for (int32_t i = 0; i < frames; i++)
        boards.push_back(replay.agrees ? &replay.passes[(size_t)i].board : &rec.board);
    const int32_t shown = shownrows(rec.columns, rec.rows, boards);
    f.paneltop -= (rec.rows - shown) * cell;
    int32_t used = 0;
    char label[64];
    for (int32_t i = 0; i < frames; i++) {
        int32_t h;
        if (replay.agrees) {
            const ReplayPass &pass = replay.passes[(size_t)i];
            for (const SmashEvent &e : pass.events)
                arrayadd(&events, &e);
            std::snprintf(label, sizeof label, "pass %d", i + 1);
            h = drawframe(f, rec.columns, rec.rows, shown, pass.board, &pass.bursts, events, label, 0xC0C0C0);
        } else {
            for (const SmashEvent &e : rec.events)
                arrayadd(&events, &e);
            h = drawframe(f, rec.columns, rec.rows, shown, rec.board, nullptr, events, "as logged (does not replay)",
                          0xFF8060);
        }
        copyframe(f, i, strip, h);
        used = h > used ? h : used;
    }
    arrayfree(events);
    strip.height = used;
    strip.rgb.resize((size_t)strip.width * used * 3);
    return strip;
}

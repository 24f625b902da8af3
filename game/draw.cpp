// Drawing the board, the piece, falling gems, the next piece, bursts and the smash panels.
#include "game/draw.h"
#include "gfx/damage.h"
#include "gfx/display.h"
#include "gfx/present.h"
#include "text/text.h"
#include "tiles/tileset.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

bool screenready() { return shadpixels != nullptr && drawtable.drawtile != nullptr && drawtable.fillrect != nullptr; }

// The tile for a cell value, or null when there is nothing to draw with.
const Tile *tilefor(int value)
{
    if (tileset == nullptr || value < 0 || value > 9)
        return nullptr;
    return tileset->tiles[value];
}

void tileat(int32_t x, int32_t y, int value)
{
    const Tile *t = tilefor(value);
    if (t && screenready())
        drawtile(x, y, t);
}

// Draws text with its right edge at right.
void drawright(int32_t right, int32_t y, const char *text, uint32_t colour)
{
    drawtext(right - textwidth(text), y, 0, text, colour);
}

int32_t unit() { return screenheight / 128; }

// A font relative to the screen font, at least pixels high (its cell) on small screens.
void setfontatleast(int32_t percent, int32_t pixels)
{
    setfont("normal");
    int32_t height = fontheight > 0 ? fontheight : 1;
    char spec[32];
    std::snprintf(spec, sizeof spec, ":scale=%d%%", percent * height >= 100 * pixels ? percent : (100 * pixels + height - 1) / height);
    setfont(spec);
}

// Indices i (0 <= i < count) whose position origin + (0.3 + i) * k - shift may lie in [0, limit):
// a range a little wider than exact, each position being tested exactly afterwards. Empty when the
// burst has flown apart so far that the positions are no longer finite.
void burstrange(float origin, float shift, float k, int32_t limit, int32_t count, int32_t *from, int32_t *to)
{
    double lo = ((double)shift - origin) / k - 0.3 - 2.0;
    double hi = ((double)limit - origin + shift) / k - 0.3 + 2.0;
    *from = *to = 0;
    if (!(lo < count) || !(hi > 0.0))
        return;
    *from = lo < 0.0 ? 0 : (int32_t)lo;
    *to = hi > count ? count : (int32_t)hi;
}

// One cleared gem flying apart: each tile pixel is spread out from the cell's centre by the factor
// 1 + 2 s and lightens the frame with its colour, shifted across the bytes by the third of the pixel
// it falls in.
void drawburst(int32_t c, int32_t r, double age, const Tile *tile, int32_t cw, int32_t ch)
{
    const int32_t W = screenwidth, H = screenheight;
    double a = 10.0 * age;
    float spread = (float)(a * std::exp(a - 2.5));
    float k = 2.0f * spread + 1.0f;
    int32_t tw = tile[0], th = tile[1];
    float cellleft = (float)(c * cw), celltop = (float)(H - (r + 1) * ch);
    float shiftx = (float)cw * spread, shifty = (float)ch * spread;
    int32_t i0, i1, j0, j1;
    burstrange(cellleft, shiftx, k, W - 1, cw < tw ? cw : tw, &i0, &i1);
    burstrange(celltop, shifty, k, H, ch < th ? ch : th, &j0, &j1);
    for (int32_t j = j0; j < j1; j++) {
        float py = celltop + (0.3f + (float)j) * k - shifty;
        if (!(py >= 0.0f && py < (float)H))
            continue;
        // The pixels fly apart as a sparse grid: each row records the columns it touched as one run.
        int32_t left = W, right = -1;
        // Positions are checked to be non-negative, so truncation is their floor.
        unsigned char *row = shadpixels + (ptrdiff_t)(int32_t)py * shadpitch;
        const unsigned char *src = tile + 2 + (size_t)j * tw * 3;
        for (int32_t i = i0; i < i1; i++) {
            float px = cellleft + (0.3f + (float)i) * k - shiftx;
            // The blend reaches into the next pixel's bytes, so the last column is left alone.
            if (!(px >= 0.0f && px < (float)(W - 1)))
                continue;
            int32_t ix = (int32_t)px;
            left = ix < left ? ix : left;
            right = ix > right ? ix : right;
            int sub = (int)(3.0f * (px - (float)ix));
            if (sub > 2)
                sub = 2;
            unsigned char *p = row + (ptrdiff_t)ix * colourmode + sub;
            const unsigned char *T = src + (size_t)i * 3;
            static const uint8_t rotate[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
            for (int b = 0; b < 3; b++) {
                unsigned t = (unsigned)T[rotate[sub][b]] + T[b];
                p[b] = (unsigned char)(255 - (((255u - p[b]) * (t ^ 510u)) >> 9));
            }
        }
        // A pixel's blend reaches into the bytes of the pixel right of it.
        if (right >= left)
            damage(left, (int32_t)py, right + 2 - left, 1);
    }
}

} // namespace

int32_t cellx(const GameState &s, int32_t c) { return c * s.cellw; }
int32_t celly(const GameState &s, int32_t r) { return screenheight - (r + 1) * s.cellh; }

void drawcell(const GameState &s, int32_t c, int32_t r)
{
    tileat(cellx(s, c), celly(s, r), s.colour[c][r]);
}

void drawcellback(const GameState &s, int32_t c, int32_t r)
{
    if (!screenready() || tileset == nullptr)
        return;
    swapbanks();
    drawcell(s, c, r);
    swapbanks();
}

namespace {

// A cell showing value, into the background bank.
void drawvalueback(const GameState &s, int32_t c, int32_t r, int value)
{
    if (!screenready() || tileset == nullptr)
        return;
    swapbanks();
    tileat(cellx(s, c), celly(s, r), value);
    swapbanks();
}

} // namespace

void drawstep(const GameState &s, const GameEvents &events)
{
    for (const GameEvent &e : events.list)
        switch (e.kind) {
        case GameEventKind::piece:
            for (int i = 0; i < 3; i++)
                tileat(e.column * s.cellw, screenheight - (e.row + i + 1) * s.cellh - e.offset, e.gems[i]);
            break;
        case GameEventKind::cell: drawvalueback(s, e.column, e.row, e.value); break;
        case GameEventKind::falling: drawfallinggem(s, FallingGem{e.value, e.column, e.y, 0.0f}); break;
        case GameEventKind::cleared:
            drawvalueback(s, e.column, e.row, 0);
            tileat(cellx(s, e.column), celly(s, e.row), 0);
            break;
        case GameEventKind::smashpanel: drawcurrentpanel(s); break;
        case GameEventKind::bestsmash: drawbestpanel(s); break;
        default: break;
        }
    drawnextpiece(s);
    drawbursts(s);
}

void drawcellboth(const GameState &s, int32_t c, int32_t r)
{
    drawcellback(s, c, r);
    drawcell(s, c, r);
}

void drawboard(const GameState &s)
{
    for (int32_t c = s.columns - 1; c >= 0; c--)
        for (int32_t r = s.rows - 1; r >= 0; r--)
            drawcell(s, c, r);
}

void drawpiece(const GameState &s)
{
    for (int i = 0; i < 3; i++)
        tileat(s.piecex * s.cellw, screenheight - (s.piecey + i + 1) * s.cellh - s.pieceoffset, s.piece[i]);
}

void drawfallinggem(const GameState &s, const FallingGem &g)
{
    tileat(g.column * s.cellw, (int32_t)(screenheight - ((double)g.y + 1.0) * s.cellh), g.value);
}

void drawnextpiece(const GameState &s)
{
    for (int i = 0; i < 3; i++)
        tileat((s.columns + 1) * s.cellw, screenheight - (s.rows - 5 + i) * s.cellh, s.next[i]);
}

void drawbursts(const GameState &s)
{
    bool ready = screenready() && tileset != nullptr;
    for (int32_t c = s.columns - 1; c >= 0; c--)
        for (int32_t r = s.rows - 1; r >= 0; r--) {
            if (s.marktime[c][r] == 0.0)
                continue;
            double age = s.time - s.marktime[c][r];
            int v = s.cleared[c][r];
            if (v < 1 || v > 8)
                continue;
            const Tile *tile = ready ? tilefor(v) : nullptr;
            if (tile)
                drawburst(c, r, age, tile, s.cellw, s.cellh);
        }
}

void drawcurrentpanel(const GameState &s)
{
    if (!screenready())
        return;
    PanelPlace p = panelplace(s);
    swapbanks();
    drawsmashpanel(s.smashes, unit(), p.left, p.top, p.middle - 5, screenheight - 5);
    swapbanks();
}

void drawbestpanel(const GameState &s)
{
    if (!screenready())
        return;
    PanelPlace p = panelplace(s);
    swapbanks();
    drawsmashpanel(s.smashes, unit(), p.middle, p.top, screenwidth - 5, screenheight - 5);
    swapbanks();
}

void setlabelfont() { setfontatleast(80, 18); }
void setpanelfont() { setfontatleast(71, 20); }
void setpaneltotalfont() { setfontatleast(100, 20); }

PanelPlace panelplace(const GameState &s)
{
    PanelPlace p;
    // Half the screen on a wide one; on a narrow one (a square) right of the next piece's column
    // and the empty column after it.
    p.left = std::max((int32_t)(0.5 * screenwidth), (s.columns + 3) * s.cellw);
    p.middle = p.left + (screenwidth - p.left) / 2;
    // A sixth of the way down, or under the smash numbers' line and their labels with a gap of a
    // quarter of the label line.
    setfont("normal");
    setfont(smashfont);
    int32_t numbers = 3 * fontheight;
    setlabelfont();
    p.top = std::max(screenheight / 6, numbers + fontheight + fontheight / 4);
    setfont("normal");
    return p;
}

void drawsmashpanel(Array smashes, int32_t unit, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (!screenready())
        return;
    fillrect(left, top, right - left, bottom - top, 0);
    drawrect(left, top, right - left - 1, bottom - top - 1, 0x808080);
    drawsmashlist(smashes, unit, left + 5, top + 5, right - 5, bottom - 5);
}

void drawsmashlist(Array smashes, int32_t unit, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (smashes.count == 0 || !screenready())
        return;
    char text[32];
    setpanelfont();
    int32_t y = top, x = left, lineheight = 0, shownchain = 1;
    uint32_t total = 0;

    const SmashEvent &first = arrayat<SmashEvent>(smashes, 0);
    if (first.multiplier > 1) {
        std::snprintf(text, sizeof text, "x%u", first.multiplier);
        drawright(right, y, text, 0xFF0000);
    }

    for (uint32_t n = 0; n < smashes.count; n++) {
        const SmashEvent &e = arrayat<SmashEvent>(smashes, n);
        if (e.chain > shownchain) {
            shownchain++;
            y += lineheight + unit;
            fillrect(left, y, right - left, 1, 0x606060);
            // The multiplier times this pass's smash factor; yellow when a square of 1 raised it.
            uint32_t shown = shownchain - 1 < 32 ? e.multiplier << (shownchain - 1) : 0u;
            bool rose = n > 0 && e.multiplier > arrayat<SmashEvent>(smashes, n - 1).multiplier;
            std::snprintf(text, sizeof text, "x%u", shown);
            drawright(right, y + 2, text, rose ? 0xFEFF00 : 0x808080);
            y += unit + 1;
            lineheight = 0;
            x = left;
        }

        const Tile *tile = tilefor(e.value);
        if (e.kind >= 1 && e.kind <= 4) {
            int32_t L = e.length, dc, dr;
            directionstep(e.kind, &dc, &dr);
            int32_t adr = dr < 0 ? -dr : dr, adc = dc < 0 ? -dc : dc;
            int32_t backc = (L - 1) * (-dc > 0 ? -dc : 0), backr = (L - 1) * (-dr > 0 ? -dr : 0);
            for (int32_t k = 0; k < L; k++)
                drawscaledtile(x + (backc + k * dc) * unit, y + ((L - 1) * adr - (backr + k * dr)) * unit, tile,
                               unit, unit);
            x += 1 + ((L - 1) * adc + 1) * unit;
            int32_t h = ((L - 1) * adr + 1) * unit;
            lineheight = h > lineheight ? h : lineheight;
        } else if (e.kind == 5) {
            drawscaledtile(x, y, tile, unit, unit);
            drawscaledtile(x + unit, y, tile, unit, unit);
            drawscaledtile(x, y + unit, tile, unit, unit);
            drawscaledtile(x + unit, y + unit, tile, unit, unit);
            x += 1 + 2 * unit;
            lineheight = 2 * unit > lineheight ? 2 * unit : lineheight;
        }

        std::snprintf(text, sizeof text, "%u", e.points);
        drawtext(x, y, 0, text, 0xFFFFFF);
        total += e.points;
        lineheight = fontheight > lineheight ? fontheight : lineheight;
        x += textwidth(text) + fontheight / 2;

        if (x >= right - 50 || n + 1 == smashes.count) {
            y += lineheight + unit;
            if (y >= bottom)
                return;
            lineheight = 0;
            x = left;
        }
    }

    setpaneltotalfont();
    std::snprintf(text, sizeof text, "= %u", total);
    drawright(right, y, text, 0x808080);
    setfont("normal");
}

void drawscaledtile(int32_t x, int32_t y, const Tile *tile, int32_t width, int32_t height)
{
    if (tile == nullptr || width <= 0 || height <= 0 || !screenready())
        return;
    int32_t tw = tile[0], th = tile[1];
    if (tw == 0 || th == 0)
        return;
    damage(x, y, width, height);
    for (int32_t j = height - 1; j >= 0; j--) {
        if (y + j < 0 || y + j >= screenheight)
            continue;
        int32_t ty = (int32_t)((j + 0.5) * th / height);
        const unsigned char *srcrow = tile + 2 + (size_t)ty * tw * 3;
        unsigned char *dstrow = shadpixels + (ptrdiff_t)(y + j) * shadpitch;
        for (int32_t i = width - 1; i >= 0; i--) {
            if (x + i < 0 || x + i >= screenwidth)
                continue;
            int32_t tx = (int32_t)((i + 0.5) * tw / width);
            const unsigned char *src = srcrow + (size_t)tx * 3;
            unsigned char *dst = dstrow + (ptrdiff_t)(x + i) * colourmode;
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
    }
}

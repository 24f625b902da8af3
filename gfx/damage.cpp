// Damage lists: one run of columns per screen row, merged as drawing records into it.
#include "gfx/damage.h"

#include "gfx/screen.h"

#include <algorithm>
#include <climits>

// Both bank lists start with empty row vectors; fit sizes each one on first use.
BankDamage shaddamage, backdamage;
Damage pairdamage;

namespace {

bool whole = false;

// Sizes a list for the current screen; a list made for another size starts empty.
void fit(Damage &d)
{
    size_t rows = size_t(screenheight > 0 ? screenheight : 0);
    if (d.left.size() == rows)
        return;
    // A resized list has every row empty (left INT32_MAX, right INT32_MIN) and top above bottom,
    // so damageempty holds for it.
    d.left.assign(rows, INT32_MAX);
    d.right.assign(rows, INT32_MIN);
    d.top = screenheight;
    d.bottom = 0;
}

int64_t area(const DamageRect &r) { return int64_t(r.w) * r.h; }

// The smallest rectangle holding a and b, where b lies below a.
DamageRect join(const DamageRect &a, const DamageRect &b)
{
    int32_t x = std::min(a.x, b.x), right = std::max(a.x + a.w, b.x + b.w);
    // The height runs from a's top to b's bottom, which holds only because b starts at or below a;
    // e.g. a (0,0,10,1) and b (5,3,10,1) join to (0,0,15,4).
    return {x, a.y, right - x, b.y + b.h - a.y};
}

} // namespace

void damageadd(Damage &d, int32_t x, int32_t y, int32_t w, int32_t h)
{
    fit(d);
    if (w <= 0 || h <= 0)
        return;
    int32_t right = x + w;
    // Rows index the vectors unchecked, so the rectangle must already lie on the screen; e.g.
    // (10,5,4,2) widens rows 5 and 6 to take in columns 10..13 and stretches top/bottom to at
    // least 5/7.
    for (int32_t r = y; r < y + h; r++) {
        d.left[size_t(r)] = std::min(d.left[size_t(r)], x);
        d.right[size_t(r)] = std::max(d.right[size_t(r)], right);
    }
    d.top = std::min(d.top, y);
    d.bottom = std::max(d.bottom, y + h);
}

void damagemerge(Damage &d, const Damage &from)
{
    fit(d);
    // A list sized for another screen is ignored rather than merged.
    if (from.left.size() != d.left.size())
        return;
    // Only rows from.top..from.bottom can hold runs; an empty from (top >= bottom) also leaves d's
    // bounds untouched.
    for (int32_t r = from.top; r < from.bottom; r++) {
        d.left[size_t(r)] = std::min(d.left[size_t(r)], from.left[size_t(r)]);
        d.right[size_t(r)] = std::max(d.right[size_t(r)], from.right[size_t(r)]);
    }
    if (from.top < from.bottom) {
        d.top = std::min(d.top, from.top);
        d.bottom = std::max(d.bottom, from.bottom);
    }
}

void damageclear(Damage &d)
{
    fit(d);
    // Rows outside top..bottom are already empty, so only these need resetting.
    for (int32_t r = d.top; r < d.bottom; r++) {
        d.left[size_t(r)] = INT32_MAX;
        d.right[size_t(r)] = INT32_MIN;
    }
    d.top = screenheight;
    d.bottom = 0;
}

void damagewhole(Damage &d)
{
    fit(d);
    std::fill(d.left.begin(), d.left.end(), 0);
    std::fill(d.right.begin(), d.right.end(), screenwidth);
    d.top = 0;
    d.bottom = screenheight;
}

bool damageempty(const Damage &d) { return d.top >= d.bottom; }

void damage(int64_t x, int64_t y, int64_t w, int64_t h)
{
    // 64-bit sums keep x + w from overflowing; e.g. (-3,10,5,2) clips to left 0, right 2, giving
    // (0,10,2,2).
    int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    int64_t right = std::min<int64_t>(x + w, screenwidth), bottom = std::min<int64_t>(y + h, screenheight);
    if (w <= 0 || h <= 0 || left >= right || top >= bottom)
        return;
    DamageRect r{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
    damageadd(shaddamage.screen, r.x, r.y, r.w, r.h);
    damageadd(pairdamage, r.x, r.y, r.w, r.h);
    // The fill list is kept only while shad counts as filled with fillbyte.
    if (shaddamage.fillbyte >= 0)
        damageadd(shaddamage.fill, r.x, r.y, r.w, r.h);
}

void damageall()
{
    for (BankDamage *b : {&shaddamage, &backdamage}) {
        damagewhole(b->screen);
        // Once marked as differing everywhere, neither bank counts as filled, so its fill list
        // empties and fillbyte returns to -1.
        damageclear(b->fill);
        b->fillbyte = -1;
    }
    damagewhole(pairdamage);
}

void wholeframes(bool on) { whole = on; }
bool wholeframeson() { return whole; }

void damagerects(const Damage &d, std::vector<DamageRect> &out)
{
    out.clear();
    for (int32_t r = d.top; r < d.bottom; r++) {
        int32_t left = d.left[size_t(r)], right = d.right[size_t(r)];
        if (left >= right)
            continue;
        DamageRect *last = out.empty() ? nullptr : &out.back();
        // Consecutive rows with the same run extend the last rectangle; e.g. rows 3 and 4 with
        // [10,20) and row 5 with [10,21) give (10,3,10,2) and (10,5,11,1).
        if (last && last->y + last->h == r && last->x == left && last->x + last->w == right)
            last->h++;
        else
            out.push_back({left, r, right - left, 1});
    }
}

void damagepresentrects(const Damage &d, std::vector<DamageRect> &out)
{
    damagerects(d, out);
    // Merge neighbours (in row order) whose joint rectangle wastes at most allowed pixels, allowing
    // more each pass, until few enough are left.
    for (int64_t allowed = 0; int32_t(out.size()) > presentlimit; allowed = allowed ? 2 * allowed : screenwidth) {
        size_t kept = 0;
        size_t count = out.size();
        for (size_t i = 1; i < out.size(); i++) {
            DamageRect joint = join(out[kept], out[i]);
            // Waste is the joint area minus both parts; rows are in order, so parts never overlap.
            // The count check stops merging as soon as the limit is reached within a pass; e.g.
            // (0,0,10,1) and (0,1,10,1) join at zero waste on the first pass.
            if (count > size_t(presentlimit) && area(joint) - area(out[kept]) - area(out[i]) <= allowed) {
                out[kept] = joint;
                count--;
            } else {
                out[++kept] = out[i];
            }
        }
        out.resize(kept + 1);
    }
    int64_t covered = 0;
    for (const DamageRect &r : out)
        covered += area(r);
    // Beyond three quarters covered, one whole-screen rectangle replaces the rest; on 640x480 that
    // means more than 230400 pixels.
    if (covered * 4 > int64_t(screenwidth) * screenheight * 3)
        out.assign(1, DamageRect{0, 0, screenwidth, screenheight});
}

// Damage: which pixels of the banks and of the screen may differ, so a frame presents and copies
// only what changed. Every drawing routine records what it touches; presenting reads the lists.
#pragma once
#include <cstdint>
#include <vector>

// A rectangle of screen pixels: columns x .. x + w - 1, rows y .. y + h - 1.
struct DamageRect {
    int32_t x, y, w, h;
};

// A set of screen pixels kept as one run of columns per row (a row's run covers everything
// recorded in it), with the rows that may hold a run.
struct Damage {
    std::vector<int32_t> left, right; // per row; left >= right: nothing in the row
    int32_t top = 0, bottom = 0;      // rows top .. bottom - 1 may hold runs
};

// Per bank: where it may differ from the screen, where it may differ from the byte it was last
// filled with (fillbyte; -1 when it was not filled), and nothing else.
struct BankDamage {
    Damage screen;
    Damage fill;
    int32_t fillbyte = -1;
};
// The lists of the two bank slots (swapbanks exchanges them with the banks) and where the two
// banks may differ from each other.
extern BankDamage shaddamage, backdamage;
extern Damage pairdamage;

// Most rectangles a frame hands to the screen; more are merged, nearest first.
constexpr int32_t presentlimit = 64;

// Records that drawing changed columns x .. x + w - 1 of rows y .. y + h - 1 of the drawing target
// (clipped to the screen; empty rectangles are ignored). The drawing routines call it.
void damage(int64_t x, int64_t y, int64_t w, int64_t h);
// Marks both banks as differing from the screen, from each other and from any fill, everywhere:
// after the banks were made or written other than by the drawing routines.
void damageall();
// When on, every present and copy covers the whole screen (to compare against damage tracking).
void wholeframes(bool on);
bool wholeframeson();

// Adds a rectangle (already on the screen) or every run of another list to a list.
void damageadd(Damage &d, int32_t x, int32_t y, int32_t w, int32_t h);
void damagemerge(Damage &d, const Damage &from);
// Empties a list; sizes it for the screen first when the screen changed.
void damageclear(Damage &d);
// Marks every pixel of the screen.
void damagewhole(Damage &d);
bool damageempty(const Damage &d);
// The list as rectangles that cover exactly its runs (rows with equal runs share one rectangle).
void damagerects(const Damage &d, std::vector<DamageRect> &out);
// The list as at most presentlimit rectangles covering its runs: neighbours that cost the fewest
// extra pixels are merged first; one whole-screen rectangle once they cover most of the screen.
void damagepresentrects(const Damage &d, std::vector<DamageRect> &out);

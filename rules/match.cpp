// The match pass: runs in four directions and 2 x 2 squares are marked, scored and recorded.
#include "rules/gems.h"
#include "rules/rules.h"

namespace {

// Appends one SmashEvent with the pass's chain and multiplier and adds its points to the score.
// Scoring happens only here, so score still equals landingscore until the first event after a
// landing adds points. That makes the previous smash's list be cleared once, at that first event.
// An event worth 0 points leaves the two equal, so the next event clears the list again.
void recordevent(GameState &s, uint8_t value, int32_t kind, int32_t length, uint32_t points)
{
    // The first event of a new scoring smash replaces the list of the previous one.
    if (s.score == s.landingscore)
        arrayclear(&s.smashes);
    SmashEvent e{};
    e.value = value;
    e.kind = kind;
    e.length = length;
    e.chain = s.chain;
    e.multiplier = s.multiplier;
    e.points = points;
    arrayadd(&s.smashes, &e);
    s.score += points;
}

// Marks the cells of columns c0..c1 and rows r0..r1, clipped to the board.
void markblock(GameState &s, int32_t c0, int32_t c1, int32_t r0, int32_t r1)
{
    // Only the low ends are clipped to 0 and only the high ends to the last index, because
    // squareeffect's blocks reach past the square on both sides. A green square at c = 0 asks for
    // columns -1..2 and marks 0..2.
    if (c0 < 0) c0 = 0;
    if (r0 < 0) r0 = 0;
    if (c1 > s.columns - 1) c1 = s.columns - 1;
    if (r1 > s.rows - 1) r1 = s.rows - 1;
    for (int32_t c = c0; c <= c1; c++)
        for (int32_t r = r0; r <= r1; r++)
            s.marktime[c][r] = s.time;
}

// Multiplier squares add to newmultiplier rather than to s.multiplier. Every square of one pass
// therefore scores at the multiplier the pass began with. Two red squares in one pass raise it by
// 8.
void squareeffect(GameState &s, uint8_t v, int32_t c, int32_t r, uint32_t &newmultiplier)
{
    switch (gems[v].square) {
    case SquareEffect::none: break;
    case SquareEffect::multiplier:
        newmultiplier += 4;
        s.keepmultiplier = 1;
        break;
    case SquareEffect::samecolour:
        for (int32_t cc = 0; cc < s.columns; cc++)
            for (int32_t rr = 0; rr < s.rows; rr++)
                if (s.colour[cc][rr] == v)
                    s.marktime[cc][rr] = s.time;
        break;
    // c - 1..c + 2 is the 2 x 2 square widened by one cell on each side, 4 cells; block6 widens it
    // by two, c - 2..c + 3, 6 cells.
    case SquareEffect::block4: markblock(s, c - 1, c + 2, r - 1, r + 2); break;
    case SquareEffect::rows: markblock(s, 0, s.columns - 1, r, r + 1); break;
    case SquareEffect::columns: markblock(s, c, c + 1, 0, s.rows - 1); break;
    case SquareEffect::block6: markblock(s, c - 2, c + 3, r - 2, r + 3); break;
    case SquareEffect::rowscolumns:
        markblock(s, 0, s.columns - 1, r, r + 1);
        markblock(s, c, c + 1, 0, s.rows - 1);
        break;
    // Marks the cells whose column plus row is odd, wherever the square lies.
    case SquareEffect::chequerboard:
        for (int32_t cc = 0; cc < s.columns; cc++)
            for (int32_t rr = 0; rr < s.rows; rr++)
                if ((cc + rr) & 1)
                    s.marktime[cc][rr] = s.time;
        break;
    }
}

} // namespace

// The range check comes before indexing because gems holds gemcolours + 1 entries, so the wall
// value 9 would read past it.
uint32_t gembase(int value) { return isgem(value) ? gems[value].base : 0; }

// Worked values: L = 3 gives 1, L = 4 gives 4, L = 5 gives 10, L = 6 gives 40, L = 7 gives 100.
// Below 3, (length - 3) / 2 truncates toward 0, so no factor of 10 is taken.
uint32_t lengthfactor(int32_t length)
{
    uint32_t m = 1;
    for (int32_t i = 0; i < (length - 3) / 2; i++)
        m *= 10u;
    if (length % 2 == 0)
        m *= 4u;
    return m;
}

void directionstep(int32_t direction, int32_t *dc, int32_t *dr)
{
    // Row 0 is the zero step given for any direction outside 1..4. Direction 1 steps up a column,
    // 2 along a row, 3 up and right, 4 down and right.
    static const int32_t steps[5][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, -1}};
    int32_t d = direction >= 1 && direction <= 4 ? direction : 0;
    *dc = steps[d][0];
    *dr = steps[d][1];
}

void matchpass(GameState &s, GameEvents *events)
{
    s.chain++;
    // The smash factor doubles with every pass; past 32 passes it has wrapped to 0 in 32-bit arithmetic.
    uint32_t f = s.chain >= 1 && s.chain <= 32 ? 1u << (s.chain - 1) : 0u;

    bool anymarked = false;
    // No run can be longer than the board's longer side.
    int32_t longest = s.columns > s.rows ? s.columns : s.rows;
    // Lengths are tried longest first, so a longer run is marked before any shorter run inside it.
    // Its cells then hold the longer length in this direction's runbits byte, and the test on that
    // byte refuses the shorter runs. Five reds in a row score once, at L = 5, and never again at 4
    // or 3.
    for (int32_t L = longest; L >= 3; L--) {
        uint32_t m = lengthfactor(L);
        for (int32_t d = 1; d <= 4; d++) {
            int32_t dc, dr;
            directionstep(d, &dc, &dr);
            // The start ranges keep all L cells on the board. For direction 2 with 12 columns and
            // L = 3, c runs from 0 to 9 and covers 9..11. For direction 4 (dr = -1), r starts at L
            // - 1 so the run never goes below row 0.
            int32_t c0 = (L - 1) * (-dc > 0 ? -dc : 0), c1 = s.columns - (L - 1) * (dc > 0 ? dc : 0);
            int32_t r0 = (L - 1) * (-dr > 0 ? -dr : 0), r1 = s.rows - (L - 1) * (dr > 0 ? dr : 0);
            // Each direction owns one byte of runbits.
            int shift = 8 * (d - 1);
            for (int32_t c = c0; c < c1; c++)
                for (int32_t r = r0; r < r1; r++) {
                    uint8_t v = s.colour[c][r];
                    if (!isgem(v))
                        continue;
                    bool run = true;
                    for (int32_t k = 1; k < L && run; k++) {
                        int32_t cc = c + k * dc, rr = r + k * dr;
                        run = s.colour[cc][rr] == v && ((s.runbits[cc][rr] >> shift) & 0xFF) <= (uint32_t)L;
                    }
                    if (!run)
                        continue;
                    for (int32_t k = 0; k < L; k++) {
                        int32_t cc = c + k * dc, rr = r + k * dr;
                        s.marktime[cc][rr] = s.time;
                        s.runbits[cc][rr] |= (uint32_t)L << shift;
                    }
                    // Points are base x direction x length factor x smash factor x multiplier. A
                    // row (d = 2) of four yellows in pass 2 at multiplier 1 scores 5 x 2 x 4 x 2 x
                    // 1 = 80.
                    recordevent(s, v, d, L, gembase(v) * (uint32_t)d * m * f * s.multiplier);
                    anymarked = true;
                }
        }
    }

    uint32_t newmultiplier = s.multiplier;
    // Each cell is tried as the lower left of a square, so c + 1 and r + 1 stay in range.
    // Overlapping squares each count: a 3 x 2 block of one colour gives two.
    for (int32_t c = s.columns - 2; c >= 0; c--)
        for (int32_t r = s.rows - 2; r >= 0; r--) {
            uint8_t v = s.colour[c][r];
            if (!isgem(v) || s.colour[c + 1][r] != v || s.colour[c][r + 1] != v || s.colour[c + 1][r + 1] != v)
                continue;
            s.marktime[c][r] = s.marktime[c + 1][r] = s.marktime[c][r + 1] = s.marktime[c + 1][r + 1] = s.time;
            squareeffect(s, v, c, r, newmultiplier);
            if (events) {
                GameEvent e{};
                e.kind = GameEventKind::square;
                e.value = v;
                e.column = c;
                e.row = r;
                events->list.push_back(e);
            }
            // Kind 5 with length 0 is a square in smash.log. It scores base x 5 x f x the
            // multiplier from the pass's start; a red square in pass 1 at multiplier 1 gives 20.
            recordevent(s, v, 5, 0, gembase(v) * 5u * f * s.multiplier);
            anymarked = true;
        }
    if (newmultiplier > s.multiplier && events) {
        GameEvent e{};
        e.kind = GameEventKind::multiplier;
        e.number = newmultiplier;
        events->list.push_back(e);
    }
    // Committed only after every square has been scored.
    s.multiplier = newmultiplier;
    if (anymarked && events) {
        GameEvent e{};
        e.kind = GameEventKind::marked;
        e.number = (uint32_t)s.chain;
        events->list.push_back(e);
    }
}

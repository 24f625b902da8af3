/*
 * Shows the end-of-game banner over the final board. gameover loads the score table from the
 * working folder and ranks the result on a throwaway copy with resultrank. It then redraws the
 * board and banner every frame until the banner's time runs out or a late key or click arrives.
 * Finally it waits for the keys to be released. drawgameover sizes a centred box from the widest
 * of its lines, measured in the fonts they are drawn in.
 */
#include "app/gameover.h"

#include "app/hud.h"
#include "app/presses.h"
#include "gfx/display.h"
#include "gfx/draw.h"
#include "gfx/input.h"
#include "gfx/present.h"
#include "scores/hiscores.h"
#include "text/text.h"
#include "util/timer.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr double bannertime = 2.0;  // seconds the banner stays
constexpr double deaftime = 0.5;    // seconds before a key press goes on

// Centres the text across the screen at row y, in whatever font is current.
void centred(int32_t y, const char *text, uint32_t colour)
{
    drawtext((screenwidth - textwidth(text)) / 2, y, 0, text, colour);
}

} // namespace

int32_t resultrank(const HighScoreEntry &result, const HighScoreEntry *table)
{
    // Offered exactly as the high-score screen will offer it; the copy is marked so it can be found.
    HighScoreEntry *copy = copyscores(table);
    // The name is replaced by a fixed marker, so the inserted copy cannot be mistaken for a real
    // entry with the same numbers.
    HighScoreEntry marked = result;
    std::memset(marked.name, 0, sizeof marked.name);
    std::memcpy(marked.name, "\x01\x02\x03", 3);
    insertscore(marked, copy);
    int32_t rank = 0;
    // The loop stops at the first matching slot; rank stays 0 when insertscore kept the marked
    // entry out of the scoreslots places.
    for (int32_t i = 0; i < scoreslots && rank == 0; i++)
        if (std::memcmp(&copy[i], &marked, sizeof marked) == 0)
            rank = i + 1;
    freescores(copy);
    return rank;
}

void drawgameover(const HighScoreEntry &result, int32_t rank)
{
    char score[48], smash[48], place[48];
    std::snprintf(score, sizeof score, "Score %u", result.score);
    std::snprintf(smash, sizeof smash, "Best smash %u", result.smash);
    if (rank > 0)
        std::snprintf(place, sizeof place, rank == 1 ? "New best: rank 1" : "Rank %d in the table", rank);
    else
        std::snprintf(place, sizeof place, "Not in the top %d", scoreslots);

    // The title's height and width are measured here in the same font that draws it below, and the
    // body lines likewise at 130%.
    setfont("normal");
    setfont(":bold:scale=250%");
    int32_t big = fontheight, width = textwidth("Game over");
    setfont(":scale=130%");
    int32_t line = fontheight;
    width = imax(width, imax(textwidth(score), imax(textwidth(smash), textwidth(place))));
    int32_t pad = imax(8, screenheight / 40);
    // The box is the widest line plus two pads on each side; its height is the title, three lines
    // and three pads. On a 720-high screen the pad is 18, so a widest line of 300 gives a width of
    // 372.
    int32_t w = width + 4 * pad, h = big + 3 * line + 3 * pad;
    int32_t x = (screenwidth - w) / 2, y = (screenheight - h) / 2;
    fillrect(x, y, w, h, 0x000000);
    drawrect(x, y, w - 1, h - 1, 0xC0C0C0);
    setfont(":bold:scale=250%");
    centred(y + pad, "Game over", 0xFF4040);
    setfont(":scale=130%");
    // The body starts one pad below the title.
    int32_t ty = y + 2 * pad + big;
    centred(ty, score, 0xFFFFFF);
    centred(ty + line, smash, 0xFFA000);
    centred(ty + 2 * line, place, rank > 0 ? 0x40FF80 : 0xA0A0A0);
    setfont("normal");
}

bool gameover(const GameState &state, const HighScoreEntry &result)
{
    HighScoreEntry *table = loadscores(scorefilename);
    int32_t rank = resultrank(result, table);
    freescores(table);

    KeyPresses p;
    watchpresses(p);
    // With a press, the banner closes at 0.5 s at the earliest; without one, it closes at 2 s.
    double start = gettime();
    for (;;) {
        drawscoredisplay(state);
        drawgameover(result, rank);
        cclb();
        // Escape or the end of the program returns at once, without waiting for keys to be
        // released.
        if (dealwithmessages() != 0 || keydown(VK_ESCAPE))
            return false;
        double age = gettime() - start;
        // Presses in the first half second are taken as still meant for the game.
        bool key = anypress(p) != 0, click = clicked(p);
        if (age >= bannertime || (age >= deaftime && (key || click)))
            break;
    }
    // The result of waitkeysup is passed on, so the program can still end while keys are held
    // down.
    return waitkeysup();
}

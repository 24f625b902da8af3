// Watching replays, from the command line or from a row of the title screen's table.
#include "app/watch.h"

#include "app/hud.h"
#include "app/presses.h"
#include "app/startup.h"
#include "game/game.h"
#include "gfx/display.h"
#include "gfx/draw.h"
#include "gfx/input.h"
#include "gfx/present.h"
#include "platform/platform.h"
#include "scores/hiscores.h"
#include "scores/replays.h"
#include "sound/sound.h"
#include "text/text.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

namespace {

void centred(int32_t left, int32_t width, int32_t y, const char *text, uint32_t colour)
{
    drawtext(left + (width - textwidth(text)) / 2, y, 0, text, colour);
}

std::string headline(const ReplayCaption &c)
{
    std::string line = "Replay";
    if (!c.name.empty())
        line += " \xB7 " + c.name;
    if (c.score > 0 || !c.date.empty())
        line += " \xB7 score " + std::to_string(c.score);
    if (!c.date.empty())
        line += " \xB7 " + c.date;
    return line;
}

// The caption's two lines at the largest of a few sizes that fits the width, shortened where even
// the smallest does not (a small screen): sets their fonts and the key line.
void captionfonts(int32_t width, std::string &head, const char **big, const char **small, const char **keys)
{
    static const char *const bigs[] = {":bold:scale=130%", ":bold:scale=110%", ":bold:scale=90%", ":bold:scale=75%"};
    static const char *const smalls[] = {":scale=90%", ":scale=80%", ":scale=70%", ":scale=60%"};
    static const char *const keylines[] = {"Space: four times faster   \xB7   Escape: end the replay",
                                           "Space: faster \xB7 Escape: end"};
    for (const char *k : keylines)
        for (size_t i = 0; i < std::size(bigs); i++) {
            *big = bigs[i], *small = smalls[i], *keys = k;
            setfont("normal");
            setfont(*big);
            int32_t a = textwidth(head.c_str());
            setfont("normal");
            setfont(*small);
            int32_t b = textwidth(k);
            setfont("normal");
            if (imax(a, b) <= width)
                return;
        }
    head = "Replay"; // nothing else fits
}

void drawcaption(const ReplayCaption &c)
{
    int32_t x, y, w, h;
    replaycaptionarea(&x, &y, &w, &h);
    std::string head = headline(c);
    const char *big, *small, *keyline;
    int32_t pad = imax(4, screenheight / 100);
    captionfonts(w - 2 * pad, head, &big, &small, &keyline);
    fillrect(x, y, w, h, 0x101828);
    drawrect(x, y, w - 1, h - 1, 0x6080C0);
    setfont(big);
    int32_t line = fontheight;
    centred(x, w, y + pad, head.c_str(), 0xFFFFFF);
    setfont("normal");
    setfont(small);
    centred(x, w, y + pad + line, keyline, 0xA0C0FF);
    setfont("normal");
}

// The card at the end: the final score and best smash in the middle of the frame being drawn.
void drawendcard(const ReplayCaption &c, uint32_t score, uint32_t best)
{
    std::string title = c.name.empty() ? "End of the replay" : "End of " + c.name + "'s game";
    std::string scoreline = "Final score " + std::to_string(score);
    std::string bestline = "Best smash " + std::to_string(best);
    const char *hint = "Any key to go on";
    setfont("normal");
    setfont(":bold:scale=200%");
    int32_t big = fontheight, width = textwidth(title.c_str());
    setfont("normal");
    setfont(":scale=130%");
    int32_t line = fontheight;
    width = imax(width, imax(textwidth(scoreline.c_str()), textwidth(bestline.c_str())));
    int32_t pad = imax(8, screenheight / 40);
    int32_t w = imin(width + 4 * pad, screenwidth), h = big + 3 * line + 3 * pad;
    int32_t x = (screenwidth - w) / 2, y = (screenheight - h) / 2;
    fillrect(x, y, w, h, 0x000000);
    drawrect(x, y, w - 1, h - 1, 0x6080C0);
    setfont("normal");
    setfont(":bold:scale=200%");
    centred(x, w, y + pad, title.c_str(), 0xFFFFFF);
    setfont("normal");
    setfont(":scale=130%");
    int32_t ty = y + 2 * pad + big;
    centred(x, w, ty, scoreline.c_str(), 0xFFFFFF);
    centred(x, w, ty + line, bestline.c_str(), 0xFFA000);
    centred(x, w, ty + 2 * line, hint, 0xA0A0A0);
    setfont("normal");
}

// Shows the end card until a key or a click, or five seconds; false when the program must end.
bool endcard(const GameState &state, const ReplayCaption &c)
{
    drawscoredisplay(state);
    drawcaption(c);
    drawendcard(c, state.score, state.bestsmash);
    cclb();
    KeyPresses p;
    watchpresses(p);
    for (int i = 0; i < 500; i++) {
        if (dealwithmessages() != 0)
            return false;
        bool key = anypress(p) != 0, click = clicked(p);
        if (key || click)
            break;
        platformsleep(10);
    }
    return true;
}

} // namespace

uint32_t watchedscore = 0;

void replaycaptionarea(int32_t *x, int32_t *y, int32_t *w, int32_t *h)
{
    setfont("normal");
    setfont(":bold:scale=130%");
    int32_t big = fontheight;
    setfont("normal");
    setfont(":scale=90%");
    int32_t small = fontheight;
    setfont("normal");
    int32_t pad = imax(4, screenheight / 100);
    *x = screenwidth / 2;
    *w = screenwidth - 5 - *x;
    *h = big + small + 2 * pad;
    *y = screenheight - 5 - *h - pad;
}

ReplayCaption captionforfile(const std::string &path)
{
    ReplayCaption c;
    std::string name = std::filesystem::path(path).filename().string();
    // score-smash-timebits-yyyy-MMM-dd_HH-mm.replay
    unsigned score = 0, smash = 0, timebits = 0;
    int used = 0;
    if (std::sscanf(name.c_str(), "%u-%u-%8x-%n", &score, &smash, &timebits, &used) == 3 && used > 0) {
        std::string date = name.substr((size_t)used);
        if (date.size() > 7 && date.compare(date.size() - 7, 7, ".replay") == 0)
            date.resize(date.size() - 7);
        size_t blank = date.find('_');
        if (blank != std::string::npos) {
            date[blank] = ' ';
            size_t colon = date.find('-', blank);
            if (colon != std::string::npos)
                date[colon] = ':';
        }
        c.score = score;
        c.date = date;
    }
    // The name is not in the file; the table that kept it knows it.
    HighScoreEntry *table = loadscores(scorefilename);
    for (int32_t i = 0; i < scoreslots; i++)
        if (std::filesystem::path(replaypath(table[i])).filename() == name) {
            c.name.assign(table[i].name, strnlen(table[i].name, sizeof table[i].name));
            break;
        }
    freescores(table);
    return c;
}

bool watchreplay(const Replay &replay, const ReplayCaption &caption)
{
    loadsky();
    bool end = false, stopped = false, carded = false;
    uint32_t steps = 0;
    size_t step = 0;
    replaygame(replay, true, [&](const GameState &state) {
        // The last step ends the game: its board stays under the end card.
        if (++step == replay.frames.size()) {
            carded = true;
            watchedscore = state.score;
            end = !endcard(state, caption);
            return false;
        }
        // Space plays four steps for every frame shown.
        if (keydown(VK_SPACE) && ++steps % 4 != 0) {
            copyback(); // a frame drawn and not shown: the next starts from the background again
            return true;
        }
        drawscoredisplay(state);
        drawcaption(caption);
        cclb();
        if (dealwithmessages() != 0) {
            end = true;
            return false;
        }
        stopped = keydown(VK_ESCAPE);
        return !stopped;
    });
    // A replay that stopped short of its last step stays on its last frame for a moment.
    for (int i = 0; i < 300 && !carded && !end && !stopped && !keydown(VK_ESCAPE) && !keydown(VK_SPACE); i++) {
        end = dealwithmessages() != 0;
        platformsleep(5);
    }
    // Escape and Space must not reach the screen we return to, where they end the program or start a game.
    while (!end && (keydown(VK_ESCAPE) || keydown(VK_SPACE)))
        if (dealwithmessages() != 0)
            end = true;
        else
            platformsleep(5);
    return !end;
}

bool watchtablereplay(const HighScoreEntry &row)
{
    Replay replay;
    std::string bytes = readreplayfile(replaypath(row));
    if (!decodereplay(bytes.data(), bytes.size(), &replay))
        return true;
    ReplayCaption caption;
    caption.name.assign(row.name, strnlen(row.name, sizeof row.name));
    caption.date.assign(row.date, strnlen(row.date, sizeof row.date));
    caption.score = row.score;
    return watchreplay(replay, caption);
}

int replaymain(const std::string &path, const Options &options)
{
    std::string bytes = readreplayfile(path), why;
    Replay replay;
    if (!decodereplay(bytes.data(), bytes.size(), &replay, &why)) {
        std::fprintf(stderr, "tessary: %s: %s\n", path.c_str(), bytes.empty() ? "cannot be read" : why.c_str());
        return 1;
    }
    openscreen(options);
    startsound();
    watchreplay(replay, captionforfile(path));
    return 0;
}

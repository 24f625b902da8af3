// Checks a kept replay against the local table: replaycheck <replay file> <hiscores.dat>. Plays the
// replay again without a display and prints the table row it matches (same score, best smash and time,
// and the replay kept under that row's name); exits 1 when none does.
#include "game/replay.h"
#include "scores/hiscores.h"
#include "scores/replays.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    std::string bytes = readreplayfile(argv[1]), why;
    Replay replay;
    if (!decodereplay(bytes.data(), bytes.size(), &replay, &why)) {
        std::printf("refused: %s\n", why.c_str());
        return 1;
    }
    ReplayOutcome o = replaygame(replay, false);
    std::printf("re-played %u steps: score %u, best smash %u, time %f%s\n", o.steps, o.score, o.bestsmash, o.time,
                o.valid ? "" : (" (invalid: " + o.why + ")").c_str());
    HighScoreEntry *table = loadscores(argv[2]);
    int found = -1;
    for (int i = 0; i < scoreslots && found < 0; i++)
        if (o.valid && table[i].score == o.score && table[i].smash == o.bestsmash && table[i].time == (float)o.time &&
            std::filesystem::path(replaypath(table[i])).filename() == std::filesystem::path(argv[1]).filename())
            found = i;
    if (found >= 0)
        std::printf("matches row %d: %s %u %u %f %s\n", found + 1, table[found].name, table[found].score,
                    table[found].smash, table[found].time, table[found].date);
    freescores(table);
    return found >= 0 ? 0 : 1;
}

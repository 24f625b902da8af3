// Sends a replay recorded by the desktop game to a score server the way the game does after that
// game: the result the rules give when they play it again, the upload, then the replay itself.
// Prints the result's score. Works in the current folder (the replay is kept in replays/ first).
// Usage: e2e_browser http://HOST:PORT REPLAY NAME
#include "rules/replay.h"
#include "scores/replays.h"
#include "scores/upload.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s http://HOST:PORT REPLAY NAME\n", argv[0]);
        return 2;
    }
    std::string bytes = readreplayfile(argv[2]), why;
    Replay replay;
    if (!decodereplay(bytes.data(), bytes.size(), &replay, &why)) {
        std::fprintf(stderr, "%s: %s\n", argv[2], why.c_str());
        return 1;
    }
    ReplayOutcome outcome = replaygame(replay);
    if (!outcome.valid) {
        std::fprintf(stderr, "%s: %s\n", argv[2], outcome.why.c_str());
        return 1;
    }
    HighScoreEntry entry{};
    std::snprintf(entry.name, sizeof entry.name, "%s", argv[3]);
    entry.score = outcome.score;
    entry.smash = outcome.bestsmash;
    entry.time = float(outcome.time);
    std::snprintf(entry.date, sizeof entry.date, "2026-Dec-13 04:27");
    std::string address = std::string(argv[1]) + "/games/tessary/hidden/uploadscore.php";
    if (!savereplay(bytes, entry, nullptr) || !uploadscore(entry, address.c_str()) || !sendreplay(entry, address.c_str())) {
        std::fprintf(stderr, "the upload of %s failed\n", argv[2]);
        return 1;
    }
    std::printf("%u\n", entry.score);
    return 0;
}

// Prints the two requests the game makes for one result, one a line: the upload's URL and the URL its
// replay is posted to.
// Usage: e2e_urls http://HOST:PORT NAME SCORE SMASH TIME DATE
#include "scores/replays.h"
#include "scores/upload.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s http://HOST:PORT NAME SCORE SMASH TIME DATE\n", argv[0]);
        return 2;
    }
    HighScoreEntry e{};
    std::snprintf(e.name, sizeof e.name, "%s", argv[2]);
    e.score = uint32_t(std::strtoul(argv[3], nullptr, 10));
    e.smash = uint32_t(std::strtoul(argv[4], nullptr, 10));
    e.time = std::strtof(argv[5], nullptr);
    std::snprintf(e.date, sizeof e.date, "%s", argv[6]);
    std::string upload = std::string(argv[1]) + "/games/tessary/hidden/uploadscore.php";
    std::printf("%s\n%s\n", uploadurl(e, upload.c_str()).c_str(),
                replayurl(e, std::string(argv[1]) + "/api/replays").c_str());
    return 0;
}

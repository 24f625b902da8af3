// Plays scripted games on the headless backend so that the game writes a real smash.log into the
// current directory; prints how many of its records are smashes (total above 0).
// Usage: e2e_gallery <games>
#include "rules/smashread.h"
#include "tests/game_script.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    int games = argc > 1 ? std::atoi(argv[1]) : 3;
    for (int g = 0; g < games; g++)
        gamescript::playgame(300 + (uint32_t)g, 17 * (uint32_t)g + 5);
    SmashReader reader;
    if (!opensmashlog(reader, "smash.log"))
        return 1;
    SmashRecord rec;
    std::string message;
    int smashes = 0;
    for (int status; (status = readsmash(reader, &rec, &message)) != 0;)
        smashes += status > 0 && issmash(rec);
    std::printf("%d\n", smashes);
    return 0;
}

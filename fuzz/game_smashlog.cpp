// Fuzzes the smash.log reader, and the replay of every record it accepts on a well of the game's size
// or smaller: no read outside the input, no allocation beyond the reader's limits, no hang.
#include "rules/smashread.h"
#include "rules/smashreplay.h"

#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    std::FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!f)
        return 0;
    SmashReader reader;
    readsmashfrom(reader, f);
    SmashRecord rec;
    std::string message;
    int replays = 0;
    for (int status; (status = readsmash(reader, &rec, &message)) != 0;) {
        if (status > 0 && issmash(rec) && rec.columns * rec.rows <= 12 * 25 && replays++ < 4)
            replaysmash(rec);
    }
    return 0;
}

// Replay files from outside: read with every bound checked, then played again without a display.
#include "game/replay.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Replay replay;
    if (!decodereplay(data, size, &replay))
        return 0;
    // Long replays are valid but slow to play; the reader's bounds are what is fuzzed there.
    if (replay.frames.size() > 50000)
        return 0;
    replaygame(replay, false);
    return 0;
}

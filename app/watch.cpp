// Watching replays, from the command line or from a row of the title screen's table.
#include "app/watch.h"

#include "app/mainloop.h"
#include "gfx/display.h"
#include "gfx/input.h"
#include "gfx/present.h"
#include "platform/platform.h"
#include "scores/replays.h"
#include "sound/sound.h"
#include "text/text.h"

#include <cstdio>
#include <cstring>

namespace {

// A frame drawn and not shown at the faster speed: the next one starts from the background again,
// as cclb would leave it.
void dropframe()
{
    if (shadpixels && backpixels && shadpitch == backpitch)
        std::memcpy(shadpixels, backpixels, (size_t)screenheight * (size_t)shadpitch);
}

} // namespace

bool watchreplay(const Replay &replay)
{
    loadsky();
    bool end = false, stopped = false;
    uint32_t steps = 0;
    replaygame(replay, true, [&](const GameState &state) {
        // Space plays four steps for every frame shown.
        if (keydown(VK_SPACE) && ++steps % 4 != 0) {
            dropframe();
            return true;
        }
        drawscoredisplay(state);
        cclb();
        if (dealwithmessages() != 0) {
            end = true;
            return false;
        }
        stopped = keydown(VK_ESCAPE);
        return !stopped;
    });
    // A replay that ran to its end stays on its last frame for a moment.
    for (int i = 0; i < 300 && !end && !stopped && !keydown(VK_ESCAPE) && !keydown(VK_SPACE); i++) {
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
    return watchreplay(replay);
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
    watchreplay(replay);
    return 0;
}

#include "app/mainloop.h"

#include "app/options.h"
#include "app/play.h"
#include "app/startup.h"
#include "app/title.h"
#include "app/watch.h"
#include "gfx/window.h"
#include "scores/hiscores.h"
#include "sound/sound.h"
#include "util/timer.h"

#include <string>
#include <vector>

int winmain(void *instance, void *, const std::vector<std::string> &arguments, int)
{
    appinstance = instance;
    return gamemain(arguments);
}

namespace {

// The status the program ends with when the title screen ends it.
int exitstatus(TitleEnd end) { return end == TitleEnd::quit ? 0 : 1; }

} // namespace

int gamemain(const std::vector<std::string> &arguments)
{
    Options options = parseoptions(arguments);
    int status = answeroptions(options);
    if (status >= 0)
        return status;
    if (!options.replay.empty())
        return replaymain(options.replay, options);
    // The sounds are made beside the window and the title screen, which come first.
    startsound();
    openscreen(options);
    seedrandom(tickcount());
    TitleEnd end = scorescreen(nullptr);
    if (end != TitleEnd::play)
        return exitstatus(end);
    loadsky();

    HighScoreEntry result{};
    for (;;) {
        // A game ended at once (Escape asked twice, or the quit message) records nothing.
        if (!playgame(&result))
            return 0;
        end = scorescreen(&result);
        if (end != TitleEnd::play)
            return exitstatus(end);
    }
}

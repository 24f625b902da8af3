#include "app/mainloop.h"

#include "app/options.h"
#include "app/play.h"
#include "app/startup.h"
#include "app/title.h"
#include "app/watch.h"
#include "gfx/input.h"
#include "scores/hiscores.h"
#include "sound/sound.h"
#include "util/timer.h"

#include <cstdlib>
#include <string>
#include <vector>

int winmain(void *instance, void *, const std::vector<std::string> &arguments, int)
{
    appinstance = instance;
    gamemain(arguments);
    return 0;
}

void gamemain(const std::vector<std::string> &arguments)
{
    Options options = parseoptions(arguments);
    int status = answeroptions(options);
    if (status >= 0)
        std::exit(status);
    if (!options.replay.empty())
        std::exit(replaymain(options.replay, options));
    openscreen(options);
    seedrandom(tickcount());
    startsound();
    playrowreplay = watchtablereplay;
    scorescreen(nullptr);
    loadsky();

    HighScoreEntry result{};
    for (;;) {
        if (!playgame(&result))
            return;
        scorescreen(&result);
    }
}

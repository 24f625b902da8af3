// The browser program's entry: the page (play.js) mounts the per-user folder and calls main with
// the window's size (--window=WIDTHxHEIGHT), and --replay=FILE to watch a game.
#include "app/mainloop.h"
#include "app/watch.h"
#include "gfx/window.h"
#include "platform/platform.h"

#include <emscripten.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Tells the page how a watched replay ended, for the page's tests.
void reportwatched() { EM_ASM({ Module.watchedScore = $0; }, watchedscore); }

} // namespace

int main(int argc, char **argv)
{
    platformusewindow();
    std::atexit(reportwatched);
    static int instance; // stands in for the process instance handle
    appinstance = &instance;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; i++)
        arguments.emplace_back(argv[i]);
    return winmain(&instance, nullptr, arguments, 1);
}

// The one way out: the shutdown steps, run once, then exit.
#include "util/shutdown.h"

#include "util/datestamp.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<void (*)()> &steps()
{
    static std::vector<void (*)()> registered;
    return registered;
}
bool exiting = false; // the steps run from the exit handlers: exit may not be called again

void runsteps()
{
    // Each step is taken off before it runs, so a step that ends the process is not run again.
    while (!steps().empty()) {
        void (*step)() = steps().back();
        steps().pop_back();
        step();
    }
}

// A program that returns from main (the tests, the tools) still gives back what it took.
void atexitsteps()
{
    exiting = true;
    runsteps();
}

} // namespace

void logerror(const char *message)
{
    std::FILE *f = std::fopen("graphics_error.log", "a");
    if (!f)
        return;
    timestamp(stampbuffer);
    std::fprintf(f, "%s %s\n", stampbuffer, message);
    std::fclose(f);
}

void atshutdown(void (*step)())
{
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        // The list is made before the handler is registered, so it outlives the handler's run.
        steps();
        std::atexit(atexitsteps);
    }
    for (void (*s)() : steps())
        if (s == step)
            return;
    steps().push_back(step);
}

void endprocess(int status)
{
    runsteps();
    std::exit(status);
}

void endfatally(const char *message, void (*tell)(const char *caption, const char *message))
{
    // A failure while giving things back must not come round here again.
    static bool dying = false;
    if (dying || exiting) {
        std::fflush(nullptr);
        std::_Exit(1);
    }
    dying = true;
    logerror(message);
    runsteps();
    if (tell)
        tell("Oh sod it", message);
    std::exit(1);
}

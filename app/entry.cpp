// The process entry: hands the arguments after the program name to the game as they came.
#include "app/mainloop.h"
#include "gfx/window.h"
#include "platform/platform.h"
#include "util/shutdown.h"

#include <string>
#include <vector>

int main(int argc, char **argv)
{
    platformusewindow();
    static int instance; // stands in for the process instance handle
    appinstance = &instance;
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; i++)
        arguments.emplace_back(argv[i]);
    endprocess(winmain(&instance, nullptr, arguments, 1));
}

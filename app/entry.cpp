// The process entry: rebuilds the command line, skips the program name and runs the game.
#include "app/mainloop.h"
#include "app/watch.h"
#include "gfx/input.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    platformusewindow();
    static int instance; // stands in for the process instance handle
    appinstance = &instance;
    std::string line;
    for (int i = 0; i < argc; i++) {
        std::string arg = argv[i];
        // "--replay FILE" is the same as "--replay=FILE".
        if (arg == "--replay" && i + 1 < argc)
            arg += "=" + std::string(argv[++i]);
        if (i > 0)
            line += ' ';
        line += arg.find(' ') != std::string::npos ? '"' + arg + '"' : arg;
    }
    return winmain(&instance, nullptr, skipprogramname(line.c_str()), 1);
}

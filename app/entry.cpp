// The process entry: rebuilds the command line, skips the program name and runs the game.
#include "app/mainloop.h"
#include "app/watch.h"
#include "gfx/input.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tessary %s\n", TESSARY_VERSION);
        return 0;
    }
    static int instance; // stands in for the process instance handle
    if (argc == 3 && std::strcmp(argv[1], "--replay") == 0) {
        appinstance = &instance;
        return replaymain(argv[2]);
    }
    std::string line;
    for (int i = 0; i < argc; i++) {
        std::string arg = argv[i];
        if (i > 0)
            line += ' ';
        line += arg.find(' ') != std::string::npos ? '"' + arg + '"' : arg;
    }
    return winmain(&instance, nullptr, skipprogramname(line.c_str()), 1);
}

// The command line: what the player asked for, read from a table of options.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Options {
    bool help = false;     // --help: print the usage and end
    bool version = false;  // --version: print the version and end
    int32_t window = -1;   // 1: --window (in a window), 0: --fullscreen, -1: as the settings say
    int32_t width = 0, height = 0; // the window's size from --window (0: as remembered)
    std::string replay;    // --replay=FILE: watch a recorded game instead of playing
    std::string error;     // why the command line was refused; "" when it was not
};

// The window --window opens when no size is given.
constexpr int32_t defaultwindowwidth = 1280, defaultwindowheight = 720;

// Reads the options from the program's arguments, without the program name, each taken as it came
// (a blank or a quote inside one is part of it). An unknown option or a bad value sets error and
// stops the reading.
Options parseoptions(const std::vector<std::string> &arguments);
// The usage text, one option per line, ending in a newline.
const char *usagetext();
// "tessary " and the version number.
const char *versiontext();
// Prints what --help, --version or a refused command line ask for; returns the status the program
// must end with (0, or 2 for a refused command line), or -1 when the game is to run.
int answeroptions(const Options &options);

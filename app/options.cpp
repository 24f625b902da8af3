/*
 * Reads the command line against a table of options and answers the options that end the program
 * at once. parseoptions matches the part of each argument before '=' to a row's name or alias. It
 * takes the value from after '=' or, for rows that require one, from the next argument, and passes
 * it to the row's apply function, which sets fields of Options. The first problem sets error and
 * stops the reading. answeroptions prints the error with the usage, the help or the version, and
 * usagetext builds the usage from the same table.
 */
#include "app/options.h"

#include "util/settings.h"

#include <cstdio>
#include <vector>

#ifndef TESSARY_VERSION
// Used when the build supplies no version.
#define TESSARY_VERSION "0"
#endif

namespace {

// One row per option: its names, whether it takes a value (0 never, 1 may as "=value", 2 must, as
// "=value" or as the next argument), what it does with the value ("" when none was given; false
// refuses it, with why set when the usage line alone would not say), and its line of the usage.
struct Option {
    const char *name, *alias;
    int value;
    bool (*apply)(Options &o, const std::string &value, std::string &why);
    const char *usage;
};

bool windowsize(Options &o, const std::string &v, std::string &why)
{
    // Any --window, with or without a size, asks for a window.
    o.window = 1;
    if (v.empty()) {
        // A bare --window gives the default size, not the remembered one.
        o.width = defaultwindowwidth, o.height = defaultwindowheight;
        return true;
    }
    // parsewindowsize decides both the format and the range; on refusal, why spells out the
    // accepted format and the limits.
    if (parsewindowsize(v.c_str(), &o.width, &o.height))
        return true;
    char range[128];
    std::snprintf(range, sizeof range, "the window's size is WIDTHxHEIGHT, from %dx%d to %dx%d", minwindowwidth,
                  minwindowheight, maxwindowside, maxwindowside);
    why = range;
    return false;
}

// Each apply returns whether the value was accepted: --replay refuses an empty file name, and
// every other row accepts.
const Option table[] = {
    {"--window", nullptr, 1, windowsize,
     "  --window[=WIDTHxHEIGHT]  play in a window (1280x720 unless a size is given, 640x480 at least;\n"
     "                           remembered)\n"},
    {"--fullscreen", nullptr, 0, [](Options &o, const std::string &, std::string &) { return o.window = 0, true; },
     "  --fullscreen             play full screen in the largest mode (remembered)\n"},
    {"--replay", nullptr, 2, [](Options &o, const std::string &v, std::string &) { return o.replay = v, !v.empty(); },
     "  --replay=FILE            watch a recorded game (also --replay FILE)\n"},
    {"--help", "-h", 0, [](Options &o, const std::string &, std::string &) { return o.help = true; },
     "  -h, --help               print this help and exit\n"},
    {"--version", nullptr, 0, [](Options &o, const std::string &, std::string &) { return o.version = true; },
     "  --version                print the version and exit\n"},
};

} // namespace

Options parseoptions(const std::vector<std::string> &arguments)
{
    Options o;
    for (size_t i = 0; i < arguments.size(); i++) {
        const std::string &word = arguments[i];
        size_t eq = word.find('=');
        std::string name = word.substr(0, eq);
        std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
        const Option *found = nullptr;
        for (const Option &option : table)
            if (name == option.name || (option.alias && name == option.alias))
                found = &option;
        // Only exact names match, so an abbreviation such as "--win" is unknown.
        if (!found) {
            o.error = "unknown option '" + word + "'";
            return o;
        }
        // The next argument is taken whatever it holds: "--replay --help" takes "--help" as the
        // file.
        bool given = eq != std::string::npos;
        // "--replay FILE": the next argument is the value, whatever it holds.
        if (!given && found->value == 2 && i + 1 < arguments.size())
            value = arguments[++i], given = true;
        // This is reached with "--replay" as the last argument, or with "--replay=".
        if (found->value == 2 && value.empty()) {
            o.error = name + " needs a file: " + name + "=FILE or " + name + " FILE";
            return o;
        }
        std::string why;
        // "--fullscreen=1" is refused here, while "--window=" passes and, being empty, gives the
        // default size.
        if (given && found->value == 0) {
            o.error = word.substr(0, eq) + " takes no value, in '" + word + "'";
            return o;
        }
        if (!found->apply(o, value, why)) {
            o.error = "bad value in '" + word + "'" + (why.empty() ? std::string() : ": " + why);
            return o;
        }
    }
    return o;
}

const char *usagetext()
{
    // The text is built once, on the first call, and the returned pointer stays valid because the
    // string is static and never changed afterwards.
    static std::string text;
    if (text.empty()) {
        text = "Usage: tessary [option]...\nThe falling-gem puzzle. With no options it plays as last time "
               "(full screen at first).\n";
        for (const Option &option : table)
            text += option.usage;
    }
    return text.c_str();
}

const char *versiontext() { return "tessary " TESSARY_VERSION; }

int answeroptions(const Options &o)
{
    if (!o.error.empty()) {
        std::fprintf(stderr, "tessary: %s\n%s", o.error.c_str(), usagetext());
        // A refused command line takes precedence over --help and --version.
        return 2;
    }
    if (o.help) {
        std::fputs(usagetext(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("%s\n", versiontext());
        return 0;
    }
    // -1 means nothing was answered and the game should run.
    return -1;
}

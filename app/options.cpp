#include "app/options.h"

#include "util/settings.h"

#include <cstdio>
#include <vector>

#ifndef TESSARY_VERSION
#define TESSARY_VERSION "0"
#endif

namespace {

// One row per option: its name, whether it takes "=value" (0 never, 1 may, 2 must), what it does
// with the value ("" when none was given), and its line of the usage.
struct Option {
    const char *name;
    int value;
    bool (*apply)(Options &o, const std::string &value);
    const char *usage;
};

const Option table[] = {
    {"--window", 1,
     [](Options &o, const std::string &v) {
         o.window = 1;
         return v.empty() || parsewindowsize(v.c_str(), &o.width, &o.height);
     },
     "  --window[=WIDTHxHEIGHT]  play in a window (1280x720 unless a size is given; remembered)\n"},
    {"--fullscreen", 0, [](Options &o, const std::string &) { return o.window = 0, true; },
     "  --fullscreen             play full screen in the largest mode (remembered)\n"},
    {"--help", 0, [](Options &o, const std::string &) { return o.help = true; },
     "  --help                   print this help and exit\n"},
    {"--version", 0, [](Options &o, const std::string &) { return o.version = true; },
     "  --version                print the version and exit\n"},
};

std::vector<std::string> words(const char *line)
{
    std::vector<std::string> out;
    std::string word;
    bool inword = false, quoted = false;
    for (const char *p = line ? line : ""; *p; p++) {
        if (*p == '"') {
            quoted = !quoted;
            inword = true;
        } else if ((*p == ' ' || *p == '\t') && !quoted) {
            if (inword)
                out.push_back(word);
            word.clear();
            inword = false;
        } else {
            word += *p;
            inword = true;
        }
    }
    if (inword)
        out.push_back(word);
    return out;
}

} // namespace

Options parseoptions(const char *commandline)
{
    Options o;
    for (const std::string &word : words(commandline)) {
        size_t eq = word.find('=');
        std::string name = word.substr(0, eq);
        std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
        const Option *found = nullptr;
        for (const Option &option : table)
            if (name == option.name)
                found = &option;
        if (!found) {
            o.error = "unknown option '" + word + "'";
            return o;
        }
        bool given = eq != std::string::npos;
        if ((given && found->value == 0) || (!given && found->value == 2) || !found->apply(o, value)) {
            o.error = "bad value in '" + word + "'";
            return o;
        }
    }
    return o;
}

const char *usagetext()
{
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
    return -1;
}

/*
 * Holds the game's settings in a name-to-value map loaded from a small INI-like file, and writes
 * the whole file back on every accepted change. loadsettings must run first: it records the path
 * that later writes use and clears the map. Each file line and each setsetting value is checked
 * against the fixed key list and the key's kind before it is stored, so the map holds only
 * accepted values. Writing rebuilds the file from the map alone, in key-list order, so comments
 * and rejected lines from the old file are not kept.
 */
#include "util/settings.h"

#include "util/atomicfile.h"
#include "util/datadir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

enum class Kind { flag, percent, size };

struct Key {
    const char *name;
    Kind kind;
};

// In the order the file is written.
constexpr Key known[] = {
    {"colourblind", Kind::flag}, {"fullscreen", Kind::flag}, {"window", Kind::size},
    {"volume", Kind::percent},   {"mute", Kind::flag},
};

// A file larger than this is not a settings file someone wrote; only its start is read.
constexpr size_t largestfile = 64 * 1024;

// Empty means settings are kept in memory only, and writefile succeeds without writing.
std::string filepath;
std::map<std::string, std::string> values;

const Key *findkey(const std::string &name)
{
    for (const Key &k : known)
        if (name == k.name)
            return &k;
    return nullptr;
}

// A whole number of at most six digits, nothing else; -1 when it is not one.
int32_t smallnumber(const std::string &text)
{
    // Six digits at most keeps the value below 1000000, so it cannot overflow, and signs and
    // spaces are refused.
    if (text.empty() || text.size() > 6)
        return -1;
    int32_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

bool accepts(const Key &key, const std::string &value)
{
    switch (key.kind) {
    case Kind::flag: return value == "0" || value == "1";
    case Kind::percent: {
        int32_t n = smallnumber(value);
        return n >= 0 && n <= 100;
    }
    case Kind::size: {
        int32_t w, h;
        return parsewindowsize(value.c_str(), &w, &h);
    }
    }
    return false;
}

std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Refuses control bytes other than tab and carriage return, and DEL, while bytes from 128 up pass,
// so UTF-8 text is kept.
bool printable(const std::string &s)
{
    for (unsigned char c : s)
        if ((c < 32 && c != '\t' && c != '\r') || c == 127)
            return false;
    return true;
}

// Why a line is dropped, or "" when it is taken (or is a comment, blank or section line).
std::string readline(const std::string &line)
{
    if (!printable(line))
        return "damaged line";
    std::string text = trim(line);
    if (text.empty() || text[0] == '#' || text[0] == ';')
        return "";
    // Section headers such as [display] are accepted and ignored, and keys are not grouped by
    // section.
    if (text.front() == '[' && text.back() == ']')
        return "";
    size_t eq = text.find('=');
    if (eq == std::string::npos)
        return "no '=' in the line";
    std::string name = trim(text.substr(0, eq)), value = trim(text.substr(eq + 1));
    const Key *key = findkey(name);
    // Names and values are cut to 40 characters in messages so a damaged line cannot flood the
    // log.
    if (!key)
        return "unknown setting \"" + name.substr(0, 40) + "\"";
    if (!accepts(*key, value))
        return "bad value \"" + value.substr(0, 40) + "\" for " + name;
    // A key given twice keeps the later value.
    values[name] = value;
    return "";
}

bool writefile()
{
    if (filepath.empty())
        return true;
    std::string text = "# Tessary settings, written by the game.\n";
    for (const Key &k : known) {
        auto it = values.find(k.name);
        if (it != values.end())
            text += std::string(k.name) + " = " + it->second + "\n";
    }
    std::error_code ec;
    std::filesystem::path path(filepath);
    // A failure here is left for replacefile to report.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    int error = replacefile(filepath, text.data(), text.size());
    bool written = error == 0;
    if (!written)
        std::fprintf(stderr, "tessary: could not save the settings to %s: %s\n", filepath.c_str(),
                     std::strerror(error));
    return written;
}

} // namespace

std::string settingspath()
{
    std::string folder = userconfigfolder();
    return folder.empty() ? "" : folder + "/settings.ini";
}

void loadsettings(const std::string &path)
{
    filepath = path;
    values.clear();
    if (path.empty())
        return;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    // One byte more than the limit is read, so a file of exactly 64 KiB is not taken as too large.
    std::string data(largestfile + 1, '\0');
    in.read(data.data(), std::streamsize(data.size()));
    data.resize(size_t(in.gcount()));
    std::string first;
    int32_t problems = 0, firstline = 0, number = 0;
    if (data.size() > largestfile) {
        data.resize(largestfile);
        first = "file larger than 64 KiB; the rest is ignored";
        problems = 1;
    }
    std::istringstream lines(data);
    for (std::string line; std::getline(lines, line);) {
        number++;
        std::string why = readline(line);
        if (why.empty())
            continue;
        if (problems++ == 0) {
            first = why;
            firstline = number;
        }
    }
    if (problems == 0)
        return;
    // The size problem is counted before any line, so firstline stays 0 and the message names no
    // line, while later problems only add to the count.
    std::string where = firstline ? " line " + std::to_string(firstline) : "";
    std::string more = problems > 1 ? " (and " + std::to_string(problems - 1) + " more)" : "";
    std::fprintf(stderr, "tessary: %s%s: %s%s: ignored\n", path.c_str(), where.c_str(), first.c_str(),
                 more.c_str());
}

const char *getsetting(const char *key)
{
    auto it = values.find(key);
    return it == values.end() ? nullptr : it->second.c_str();
}

int32_t getsettingint(const char *key, int32_t fallback)
{
    const char *value = getsetting(key);
    // A value that is not a plain number, such as "1280x720", also gives the fallback.
    int32_t n = value ? smallnumber(value) : -1;
    return n < 0 ? fallback : n;
}

bool setsetting(const char *key, const char *value)
{
    const Key *k = findkey(key);
    if (!k || !value || !accepts(*k, value)) {
        std::fprintf(stderr, "tessary: setting %s = %s refused\n", key, value ? value : "(none)");
        return false;
    }
    // The map is changed before writing, so a failed write still leaves the new value in effect
    // for this run.
    values[key] = value;
    return writefile();
}

bool parsewindowsize(const char *text, int32_t *w, int32_t *h)
{
    std::string s = text ? text : "";
    // Splits at the first x or X, so "1280x720" gives 1280 and 720. Both sides must be plain
    // digits, so "1280 x 720" is refused.
    size_t x = s.find_first_of("xX");
    if (x == std::string::npos)
        return false;
    int32_t width = smallnumber(s.substr(0, x)), height = smallnumber(s.substr(x + 1));
    if (width < minwindowwidth || height < minwindowheight || width > maxwindowside || height > maxwindowside)
        return false;
    *w = width;
    *h = height;
    return true;
}

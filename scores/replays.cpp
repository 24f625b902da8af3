// Keeping replays beside the table, and sending them to the score server after an upload.
#include "scores/replays.h"

#include "net/http.h"
#include "scores/hiscores.h"
#include "util/atomicfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const suffix = ".replay";

// Query text: letters, digits and "-._~" as they are, every other byte as %XX.
std::string escape(const char *text, size_t n)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)text[i];
        // Unreserved characters pass through and everything else, '%' and bytes from 128 up
        // included, is escaped: a space becomes %20.
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("-._~", c)) {
            out += (char)c;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

} // namespace

std::string replaypath(const HighScoreEntry &e)
{
    uint32_t timebits;
    // The raw float bits go into the name, so results that differ only in time get distinct files
    // with no decimal rendering involved; 1.0f gives 3f800000.
    std::memcpy(&timebits, &e.time, 4);
    char head[64];
    std::snprintf(head, sizeof head, "%s/%u-%u-%08x-", replayfolder, e.score, e.smash, timebits);
    std::string name = head;
    // The date as far as its field reaches, kept to letters and digits: "2026-Dec-13_04-48".
    for (size_t i = 0; i < sizeof e.date && e.date[i]; i++) {
        char c = e.date[i];
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // A '/' or any other byte that is not a letter or digit becomes '-', so the date can never
        // add a folder to the path.
        name += plain ? c : (c == ' ' ? '_' : '-');
    }
    return name + suffix;
}

bool savereplay(const std::string &bytes, const HighScoreEntry &result, const HighScoreEntry *table)
{
    if (bytes.empty())
        return false;
    std::error_code error;
    fs::create_directory(replayfolder, error);
    if (replacefile(replaypath(result), bytes.data(), bytes.size()) != 0)
        return false;
    // Pruning runs after the write, so the new replay is a candidate too: when its result is not
    // in table it counts among the others.
    prunereplays(table);
    return true;
}

void prunereplays(const HighScoreEntry *table)
{
    std::set<std::string> intable;
    // A null table protects nothing, leaving only the keptreplays newest files.
    for (int i = 0; table && i < scoreslots; i++)
        intable.insert(fs::path(replaypath(table[i])).filename().string());

    struct Found {
        fs::file_time_type when;
        fs::path path;
    };
    std::vector<Found> others;
    std::error_code error;
    for (fs::directory_iterator it(replayfolder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        // Only names ending in .replay and longer than the suffix are candidates; other files in
        // the folder are never removed.
        if (name.size() <= std::strlen(suffix) || name.compare(name.size() - std::strlen(suffix), std::string::npos, suffix) != 0)
            continue;
        if (intable.count(name))
            continue;
        std::error_code timeerror;
        // A failed time lookup still lists the file, with file_time_type::min(), so it sorts as
        // oldest and goes first.
        others.push_back({fs::last_write_time(it->path(), timeerror), it->path()});
    }
    std::sort(others.begin(), others.end(), [](const Found &a, const Found &b) {
        // Newest first, ties broken by path so the order is fixed; every entry from index
        // keptreplays on is removed.
        return a.when != b.when ? a.when > b.when : a.path > b.path;
    });
    for (size_t i = keptreplays; i < others.size(); i++)
        fs::remove(others[i].path, error);
}

void keepreplay(const ReplayRecorder &recorder, const HighScoreEntry &result)
{
    if (recorder.overflow)
        return;
    // A file larger than a replay may be could not be watched or sent.
    std::string bytes = encodereplay(recorder.replay);
    if (bytes.size() > replaymaxfile)
        return;
    HighScoreEntry *table = loadscores(scorefilename);
    savereplay(bytes, result, table);
    freescores(table);
}

std::string readreplayfile(const std::string &path)
{
    std::string bytes;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        // The limit is checked before appending, so a file even one byte over replaymaxfile yields
        // empty rather than a cut-off replay.
        if (bytes.size() + n > replaymaxfile) {
            bytes.clear();
            break;
        }
        bytes.append(buffer, n);
    }
    std::fclose(f);
    return bytes;
}

bool hasreplay(const HighScoreEntry &result)
{
    std::error_code error;
    return fs::is_regular_file(replaypath(result), error);
}

std::string replayaddress(const char *uploadaddress)
{
    std::string address = uploadaddress ? uploadaddress : "";
    size_t slashes = address.find("//");
    size_t path = address.find('/', slashes == std::string::npos ? 0 : slashes + 2);
    return address.substr(0, path) + "/api/replays";
}

std::string replayurl(const HighScoreEntry &e, const std::string &address)
{
    char number[400];
    std::string url = address + "?name=" + escape(e.name, strnlen(e.name, sizeof e.name));
    std::snprintf(number, sizeof number, "&score=%u&smash=%u&time=%f", e.score, e.smash, (double)e.time);
    url += number;
    url += "&date=" + escape(e.date, strnlen(e.date, sizeof e.date));
    return url;
}

bool sendreplay(const HighScoreEntry &result, const char *uploadaddress)
{
    std::string bytes = readreplayfile(replaypath(result));
    // No kept replay, or one too large, sends nothing.
    if (bytes.empty())
        return false;
    uint32_t length = 0;
    char *body = httppost(replayurl(result, replayaddress(uploadaddress)).c_str(), bytes.data(), bytes.size(), &length);
    std::free(body);
    return body != nullptr;
}

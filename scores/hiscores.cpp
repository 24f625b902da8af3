#include "scores/hiscores.h"

#include "util/array.h"
#include "util/atomicfile.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>

static_assert(std::endian::native == std::endian::little, "hiscores.dat holds the entries byte for byte");

namespace {

// The folder part of a file name.
std::string foldername(const char *filename)
{
    const char *slash = std::strrchr(filename, '/');
    if (!slash)
        return ".";
    if (slash == filename)
        return "/";
    return std::string(filename, (size_t)(slash - filename));
}

// Drops the bytes below 32 from a text field read from the file: to the text drawing they are
// control bytes whose operands may run past the text. What follows the text in the field stays.
void dropcontrols(char *field, size_t size)
{
    size_t end = strnlen(field, size), kept = 0;
    for (size_t i = 0; i < end; i++)
        if ((unsigned char)field[i] >= 32)
            field[kept++] = field[i];
    std::memset(field + kept, 0, end - kept);
}

// Removes the temporary files that saves killed before their rename used to leave behind: the file
// name followed by ".tmp" and a process id.
void removeleftovers(const char *filename)
{
    std::string folder = foldername(filename);
    const char *slash = std::strrchr(filename, '/');
    std::string prefix = std::string(slash ? slash + 1 : filename) + ".tmp";
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent *entry = readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
            continue;
        const char *digits = name + prefix.size();
        if (*digits && std::strspn(digits, "0123456789") == std::strlen(digits))
            unlinkat(dirfd(dir), name, 0);
    }
    closedir(dir);
}

} // namespace

HighScoreEntry defaultscore()
{
    HighScoreEntry e;
    std::memset(&e, 0, sizeof e);
    std::strcpy(e.name, "-- Nobody --");
    return e;
}

HighScoreEntry *loadscores(const char *filename)
{
    HighScoreEntry *table = new HighScoreEntry[scoreslots];
    for (int i = 0; i < scoreslots; i++)
        table[i] = defaultscore();

    size_t size = 0;
    unsigned char *data = readwholefile(filename, &size);
    if (!data)
        return table;

    // Every slot the file lacks keeps the default entry; a skip count that points backwards or past
    // the end of the file ends the reading after its own slot.
    size_t pos = 0;
    for (int i = 0; i < scoreslots; i++) {
        if (size - pos < sizeof(HighScoreEntry))
            break;
        std::memcpy(&table[i], data + pos, sizeof(HighScoreEntry));
        table[i].name[sizeof table[i].name - 1] = 0;
        table[i].date[sizeof table[i].date - 1] = 0;
        dropcontrols(table[i].name, sizeof table[i].name);
        dropcontrols(table[i].date, sizeof table[i].date);
        pos += sizeof(HighScoreEntry);
        if (size - pos < 4) {
            pos = size;
            continue;
        }
        int32_t skip;
        std::memcpy(&skip, data + pos, 4);
        pos += 4;
        if (skip < 0 || (size_t)skip > size - pos)
            break;
        pos += (size_t)skip;
    }
    free(data);
    return table;
}

bool savescores(HighScoreEntry *table, const char *filename)
{
    unsigned char image[scorefilebytes];
    std::memset(image, 0, sizeof image);
    for (int i = 0; i < scoreslots; i++)
        std::memcpy(image + i * scoreslotbytes, &table[i], sizeof(HighScoreEntry));
    freescores(table);

    // A failure at any point leaves the old table.
    if (replacefile(filename, image, sizeof image) != 0)
        return false;
    removeleftovers(filename);
    return true;
}

void freescores(HighScoreEntry *table) { delete[] table; }

HighScoreEntry *copyscores(const HighScoreEntry *table)
{
    HighScoreEntry *copy = new HighScoreEntry[scoreslots];
    std::memcpy(copy, table, scoreslots * sizeof(HighScoreEntry));
    return copy;
}

int comparescores(const void *a, const void *b)
{
    const HighScoreEntry *x = static_cast<const HighScoreEntry *>(a);
    const HighScoreEntry *y = static_cast<const HighScoreEntry *>(b);
    if (x->score != y->score)
        return x->score > y->score ? -1 : 1;
    if (x->smash != y->smash)
        return x->smash > y->smash ? -1 : 1;
    bool xnan = std::isnan(x->time), ynan = std::isnan(y->time);
    if (xnan || ynan)
        return xnan == ynan ? 0 : (xnan ? 1 : -1);
    if (x->time != y->time)
        return x->time < y->time ? -1 : 1;
    return 0;
}

void insertscore(HighScoreEntry entry, HighScoreEntry *table)
{
    if (comparescores(&entry, &table[scoreslots - 1]) > 0)
        return;
    table[scoreslots - 1] = entry;
    std::qsort(table, scoreslots, sizeof(HighScoreEntry), comparescores);
}

// Writing smash.log records.
#include "game/smashlog.h"

#include <cstdio>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

} // namespace

void appendsmashlog(const std::vector<uint8_t> &record, const char *filename)
{
    if (record.empty())
        return;
    // Opened and closed per record; a file that cannot be opened loses this record and nothing else.
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(filename, "ab"));
    if (!f)
        return;
    std::fwrite(record.data(), 1, record.size(), f.get());
}

void writesmashlog(Array smashes, int32_t columns, int32_t rows, uint8_t **snapshot, int32_t column,
                   uint32_t total, float time, const char *filename)
{
    appendsmashlog(smashrecord(smashes, columns, rows, snapshot, column, total, time), filename);
}

void logsmash(GameState &s, const char *filename) { appendsmashlog(smashrecord(s), filename); }

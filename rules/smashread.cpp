// Reading smash.log records back, with resynchronisation after a damaged or cut-off record.
#include "rules/smashread.h"

#include "rules/gems.h"

#include <cmath>
#include <cstring>

namespace {

// Six little-endian 32-bit fields make a header: columns, rows, landing column, total, the bit
// pattern of the float time, and the event count.
constexpr size_t headerbytes = 24;
// Each event is one colour byte, three bytes the reader ignores, then five little-endian 32-bit
// fields, the layout recordhead in smashrecord.cpp writes.
constexpr size_t eventbytes = 24;
// fill reads at least this many bytes at a time, so a run of small requests costs few fread calls.
constexpr size_t readchunk = 65536;

// The top byte is widened to uint32_t before its shift so it never lands in the sign bit of a
// promoted int.
uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// Makes at least want bytes from the cursor available when the file has them; returns how many are.
size_t fill(SmashReader &r, size_t want)
{
    // Loops until enough bytes are buffered or the file has given all it has; with no file, ended
    // is already true and the buffer is returned as it stands.
    while (r.buffer.size() - r.at < want && !r.ended) {
        // Consumed bytes before the cursor are dropped first and bufferoffset moves on by the same
        // amount, so bufferoffset + at still names the same absolute offset.
        if (r.at > 0) {
            r.buffer.erase(r.buffer.begin(), r.buffer.begin() + (ptrdiff_t)r.at);
            r.bufferoffset += r.at;
            r.at = 0;
        }
        size_t have = r.buffer.size();
        // Example: want 100 with 30 buffered reads 65536 more; want 200000 with none buffered
        // reads 200000.
        size_t more = want - have > readchunk ? want - have : readchunk;
        r.buffer.resize(have + more);
        size_t got = r.file ? std::fread(r.buffer.data() + have, 1, more, r.file.get()) : 0;
        r.buffer.resize(have + got);
        // A short read marks the end, so later calls never ask the file again until seeksmash
        // clears ended.
        if (got < more)
            r.ended = true;
    }
    return r.buffer.size() - r.at;
}

enum class Parse { good, damaged, cutoff };

// Reads the record at the cursor into rec without moving the cursor; why says what is wrong with it.
Parse parse(SmashReader &r, SmashRecord *rec, std::string *why)
{
    char text[160];
    // The header is checked before the record size is derived from it, so a damaged header never
    // asks fill for an oversized read.
    size_t have = fill(r, headerbytes);
    if (have < headerbytes) {
        std::snprintf(text, sizeof text, "cut off: a record header needs %zu bytes, the file has %zu left",
                      headerbytes, have);
        *why = text;
        return Parse::cutoff;
    }
    const uint8_t *p = r.buffer.data() + r.at;
    int32_t columns = (int32_t)le32(p), rows = (int32_t)le32(p + 4), column = (int32_t)le32(p + 8);
    uint32_t total = le32(p + 12), timebits = le32(p + 16), count = le32(p + 20);
    float time;
    std::memcpy(&time, &timebits, 4);
    // Passing these checks bounds a record at 24 + 24 * smashlogmaxevents + smashlogmaxside
    // squared bytes.
    if (columns < 3 || columns > smashlogmaxside || rows < 3 || rows > smashlogmaxside) {
        std::snprintf(text, sizeof text, "a well of %d x %d cells", columns, rows);
        *why = text;
        return Parse::damaged;
    }
    if (column < 0 || column >= columns) {
        std::snprintf(text, sizeof text, "landing column %d outside a well of %d columns", column, columns);
        *why = text;
        return Parse::damaged;
    }
    // Zero events counts as damage: smashrecord writes no record for a landing without events.
    if (count == 0 || count > smashlogmaxevents) {
        std::snprintf(text, sizeof text, "%u events", count);
        *why = text;
        return Parse::damaged;
    }
    if (!std::isfinite(time) || time < 0.0f) {
        std::snprintf(text, sizeof text, "game time %g", (double)time);
        *why = text;
        return Parse::damaged;
    }
    size_t cells = (size_t)columns * (size_t)rows;
    // Example: an 8 x 16 well with 3 events needs 24 + 72 + 128 = 224 bytes.
    size_t size = headerbytes + eventbytes * count + cells;
    have = fill(r, size);
    if (have < size) {
        std::snprintf(text, sizeof text, "cut off: the record needs %zu bytes, the file has %zu left", size, have);
        *why = text;
        return Parse::cutoff;
    }
    p = r.buffer.data() + r.at;

    // rec is written while the checks go on, so after a damaged result it holds part of this
    // record and part of an earlier one; only a good result leaves it whole.
    rec->columns = columns;
    rec->rows = rows;
    rec->column = column;
    rec->total = total;
    rec->time = time;
    rec->events.resize(count);
    // lastchain starts at 1, so the first event's pass must be at least 1 and every later pass no
    // lower than the one before it.
    int32_t longest = columns > rows ? columns : rows, lastchain = 1;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *e = p + headerbytes + eventbytes * i;
        SmashEvent &ev = rec->events[i];
        ev = SmashEvent{};
        ev.value = e[0];
        ev.kind = (int32_t)le32(e + 4);
        ev.length = (int32_t)le32(e + 8);
        ev.chain = (int32_t)le32(e + 12);
        ev.multiplier = le32(e + 16);
        ev.points = le32(e + 20);
        const char *bad = nullptr;
        // Kind 5 must have length 0; every other kind needs a length from 3 up to the well's
        // longer side.
        if (!isgem(ev.value))
            bad = "colour";
        else if (ev.kind < 1 || ev.kind > 5)
            bad = "kind";
        else if (ev.kind == 5 ? ev.length != 0 : ev.length < 3 || ev.length > longest)
            bad = "length";
        else if (ev.chain < lastchain)
            bad = "pass";
        if (bad) {
            std::snprintf(text, sizeof text, "event %u has a %s out of place (colour %d, kind %d, length %d, pass %d)",
                          i + 1, bad, ev.value, ev.kind, ev.length, ev.chain);
            *why = text;
            return Parse::damaged;
        }
        lastchain = ev.chain;
    }
    const uint8_t *b = p + headerbytes + eventbytes * count;
    rec->board.assign(b, b + cells);
    for (int32_t c = 0; c < columns; c++)
        for (int32_t row = 0; row < rows; row++) {
            // Walls are the first and last columns and the floor row; they must hold gemcolours +
            // 1, every other cell at most gemcolours.
            bool wall = c == 0 || c == columns - 1 || row == 0;
            // Column by column, floor first: cell (c, row) sits at c * rows + row.
            uint8_t v = b[(size_t)c * rows + row];
            if (wall ? v != gemcolours + 1 : v > gemcolours) {
                std::snprintf(text, sizeof text, "board cell (%d, %d) holds %d", c, row, v);
                *why = text;
                return Parse::damaged;
            }
        }
    // The offset is absolute, counted from the reader's offset 0, and is the value seeksmash
    // takes.
    rec->offset = r.bufferoffset + r.at;
    return Parse::good;
}

size_t recordsize(const SmashRecord &rec)
{
    // Equals the size parse checked, since the board it filled has columns * rows cells.
    return headerbytes + eventbytes * rec.events.size() + rec.board.size();
}

} // namespace

int32_t smashpasses(const SmashRecord &r)
{
    // A record with no events has 0 passes.
    int32_t passes = 0;
    for (const SmashEvent &e : r.events)
        passes = e.chain > passes ? e.chain : passes;
    return passes;
}

bool opensmashlog(SmashReader &reader, const char *filename)
{
    std::FILE *f = std::fopen(filename, "rb");
    if (!f)
        return false;
    // The reader takes ownership of f and closes it on the next open or when it is destroyed.
    readsmashfrom(reader, f);
    return true;
}

void readsmashfrom(SmashReader &reader, std::FILE *file)
{
    // reset closes any file the reader held before.
    reader.file.reset(file);
    reader.buffer.clear();
    reader.bufferoffset = 0;
    reader.at = 0;
    // Without a file the reader counts as ended, so fill only serves bytes already in the buffer.
    reader.ended = file == nullptr;
    long pos = file ? std::ftell(file) : -1;
    // Offsets are relative to the file position at hand-over; a failing ftell (-1) or a start at 0
    // gives base 0.
    reader.base = pos > 0 ? pos : 0;
}

void readsmashbytes(SmashReader &reader, std::vector<uint8_t> bytes)
{
    // Resetting with no file closes any previous file and marks the reader ended, so the given
    // bytes are the whole input.
    readsmashfrom(reader, nullptr);
    reader.buffer = std::move(bytes);
}

int readsmash(SmashReader &r, SmashRecord *rec, std::string *message)
{
    // 0 only when not a single byte remains at the cursor.
    if (fill(r, 1) == 0)
        return 0;
    // The absolute offset is kept because fill may shift bufferoffset and at while probing.
    uint64_t start = r.bufferoffset + r.at;
    std::string why;
    Parse first = parse(r, rec, &why);
    if (first == Parse::good) {
        // Only a good parse moves the cursor; parse itself never does.
        r.at += recordsize(*rec);
        return 1;
    }

    // Look for the next offset at which a whole record reads cleanly; the reader stops there.
    char text[128];
    SmashRecord probe;
    std::string ignored;
    // Probing starts one byte past the bad record and tries every offset in turn, ending at a good
    // record, with at left on it for the next call, or at the end of input.
    for (r.at++; fill(r, 1) > 0; r.at++) {
        if (parse(r, &probe, &ignored) == Parse::good) {
            uint64_t next = r.bufferoffset + r.at;
            std::snprintf(text, sizeof text, "; skipped %llu bytes to the record at offset %llu",
                          (unsigned long long)(next - start), (unsigned long long)next);
            *message = "offset " + std::to_string(start) + ": damaged record: " + why + text;
            return -1;
        }
    }
    // A cut-off record with nothing readable after it is reported as the last record rather than
    // as damage.
    if (first == Parse::cutoff)
        *message = "offset " + std::to_string(start) + ": last record " + why;
    else
        *message = "offset " + std::to_string(start) + ": damaged record: " + why + "; nothing readable after it";
    return -1;
}

bool seeksmash(SmashReader &r, uint64_t offset)
{
    // A reader over bytes in memory has no file and cannot seek.
    if (!r.file || offset > (uint64_t)0x7FFFFFFFFFFFLL)
        return false;
    // base is added so offsets match those readsmash reports for a file handed over mid-stream.
    if (std::fseek(r.file.get(), r.base + (long)offset, SEEK_SET) != 0)
        return false;
    // The buffer is dropped and ended cleared so the next fill reads from the new position.
    r.buffer.clear();
    r.bufferoffset = offset;
    r.at = 0;
    r.ended = false;
    return true;
}

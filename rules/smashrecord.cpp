// The smash.log record of a smash.
#include "rules/rules.h"
#include "rules/smashread.h"

#include <cstring>

namespace {

void put32(std::vector<uint8_t> &out, uint32_t v)
{
    // Writes v least significant byte first, the order le32 in smashread.cpp reads back.
    for (int i = 0; i < 4; i++)
        out.push_back((uint8_t)(v >> (8 * i)));
}

// The head and the events of a record; the board follows, column by column from the floor up.
std::vector<uint8_t> recordhead(int32_t columns, int32_t rows, int32_t column, uint32_t total, float time,
                                const SmashEvent *events, uint32_t count)
{
    std::vector<uint8_t> record;
    // Reserves the whole record, header, events and board, taking a negative side as 0.
    record.reserve(24 + 24 * (size_t)count + (size_t)(columns > 0 ? columns : 0) * (rows > 0 ? rows : 0));
    uint32_t timebits;
    // The float's bit pattern is stored unchanged, so the reader recovers the exact time.
    std::memcpy(&timebits, &time, 4);
    put32(record, (uint32_t)columns);
    put32(record, (uint32_t)rows);
    put32(record, (uint32_t)column);
    put32(record, total);
    put32(record, timebits);
    put32(record, count);
    for (uint32_t i = 0; i < count; i++) {
        const SmashEvent &e = events[i];
        record.push_back(e.value);
        // Three zero bytes after the colour pad each event to 24 bytes.
        record.push_back(0);
        record.push_back(0);
        record.push_back(0);
        put32(record, (uint32_t)e.kind);
        put32(record, (uint32_t)e.length);
        put32(record, (uint32_t)e.chain);
        put32(record, e.multiplier);
        put32(record, e.points);
    }
    return record;
}

} // namespace

std::vector<uint8_t> smashrecord(Array smashes, int32_t columns, int32_t rows, uint8_t *const *snapshot,
                                 int32_t column, uint32_t total, float time)
{
    // A landing that found no events yields no record at all.
    if (smashes.count == 0)
        return {};
    std::vector<uint8_t> record =
        recordhead(columns, rows, column, total, time, &arrayat<SmashEvent>(smashes, 0), smashes.count);
    for (int32_t c = 0; c < columns; c++)
        record.insert(record.end(), snapshot[c], snapshot[c] + rows);
    return record;
}

std::vector<uint8_t> smashrecord(const GameState &s)
{
    // piecex still holds the landing column because spawnpiece has not run yet; total is the score
    // gained since the landing, and the board is the snapshot piecephase took when the piece
    // landed.
    return smashrecord(s.smashes, s.columns, s.rows, s.snapshot, s.piecex, s.score - s.landingscore, (float)s.time);
}

std::vector<uint8_t> smashbytes(const SmashRecord &rec)
{
    std::vector<uint8_t> record =
        recordhead(rec.columns, rec.rows, rec.column, rec.total, rec.time, rec.events.data(), (uint32_t)rec.events.size());
    record.insert(record.end(), rec.board.begin(), rec.board.end());
    return record;
}

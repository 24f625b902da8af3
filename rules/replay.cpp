// Recording a game as it is played, the replay file's bytes, and playing a replay again.
#include "rules/replay.h"

#include "rules/smashread.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <zlib.h>

namespace {

// Every bit a recorded key byte may carry; replayinbounds refuses any other bit.
constexpr uint8_t stepbits = stepleft | stepright | stepup | stepdown | stepdrop | stepslow;
constexpr char magic[4] = {'T', 'S', 'R', 'P'};
// The four magic bytes and eleven 32-bit fields: 4 + 11 x 4.
constexpr size_t headerbytes = 48;

// Copies the double's bits unchanged, so frame times round-trip exactly and bitsof compares
// doubles by bit pattern.
uint64_t bitsof(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

double frombits(uint64_t b)
{
    double v;
    std::memcpy(&v, &b, 8);
    return v;
}

void put32(std::string &out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out += (char)(uint8_t)(v >> (8 * i));
}

// p[3] is widened before the shift by 24, so a top byte of 0x80 or more does not shift into int's
// sign bit.
uint32_t get32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// Writes seven bits per byte, low group first, with the high bit set on every byte but the last:
// 300 becomes 0xAC 0x02.
void putvarint(std::string &out, uint64_t v)
{
    while (v >= 0x80) {
        out += (char)(uint8_t)(v | 0x80);
        v >>= 7;
    }
    out += (char)(uint8_t)v;
}

// Reads at most ten bytes and advances p past them. The tenth byte may hold only bit 0, since more
// would pass 64 bits. Running out of input, or finding no final byte, gives false.
bool getvarint(const uint8_t *&p, const uint8_t *end, uint64_t *v)
{
    uint64_t r = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (p >= end)
            return false;
        uint8_t b = *p++;
        if (shift == 63 && b > 1)
            return false;
        r |= (uint64_t)(b & 0x7F) << shift;
        if (!(b & 0x80)) {
            *v = r;
            return true;
        }
    }
    return false;
}

// Returns false so that callers can write return fail(...); the reason is stored only when why is
// given.
bool fail(std::string *why, const char *text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

// Checks the same bounds whether the replay was recorded here or decoded.
bool replayinbounds(const Replay &r, std::string *why)
{
    if (r.rules != replayrules)
        return fail(why, "recorded under other rules");
    if (r.columns < 3 || r.columns > replaymaxwell || r.rows < 4 || r.rows > replaymaxwell)
        return fail(why, "well size out of bounds");
    if (r.cell < 1 || r.cell > replaymaxcell)
        return fail(why, "cell size out of bounds");
    if (r.screenwidth < 0 || r.screenwidth > replaymaxscreen || r.screenheight < 0 || r.screenheight > replaymaxscreen)
        return fail(why, "screen size out of bounds");
    if (r.frames.size() != r.keys.size() || r.frames.size() > replaymaxsteps)
        return fail(why, "step count out of bounds");
    // The test is written as a negation so that a NaN frame time fails it; negatives and anything
    // over 1e300 fail too.
    for (size_t i = 0; i < r.frames.size(); i++)
        if (!(r.frames[i] >= 0.0 && r.frames[i] <= 1e300) || (r.keys[i] & ~stepbits) != 0)
            return fail(why, "a step out of bounds");
    if (r.cells.size() > replaymaxcellchanges)
        return fail(why, "too many cell sizes");
    // Cell changes must not go down in step order, and may sit at most at the step count, that is,
    // after the last step.
    for (size_t i = 0; i < r.cells.size(); i++)
        if (r.cells[i].cell < 1 || r.cells[i].cell > replaymaxcell || r.cells[i].step > r.frames.size() ||
            (i > 0 && r.cells[i].step < r.cells[i - 1].step))
            return fail(why, "a cell size out of bounds");
    return true;
}

// gameseed is taken from state.random here, so the recorder must be made before the game's first
// step.
ReplayRecorder::ReplayRecorder(const GameState &state, uint32_t tileseed, int32_t screenwidth, int32_t screenheight)
{
    replay.columns = state.columns;
    replay.rows = state.rows;
    replay.cell = state.cellh;
    replay.screenwidth = screenwidth;
    replay.screenheight = screenheight;
    replay.tileseed = tileseed;
    replay.gameseed = state.random;
    replay.frames.reserve(1 << 16);
    replay.keys.reserve(1 << 16);
}

// Uses the same 0.1 * frame expression that recordstep tested, so a slow step gets back the
// bit-identical dt.
double replaydt(const Replay &r, size_t i) { return (r.keys[i] & stepslow) ? 0.1 * r.frames[i] : r.frames[i]; }

// Past replaymaxsteps the step is dropped and overflow is set. frames and keys always grow
// together, so they stay the same length.
void recordstep(ReplayRecorder &r, double dt, double frame, uint8_t keys)
{
    if (r.replay.frames.size() >= replaymaxsteps) {
        // The slow form is taken only when 0.1 * frame reproduces dt bit for bit, so replaydt
        // returns dt exactly; any other dt is stored as it stands.
        r.overflow = true;
    } else if (bitsof(dt) != bitsof(frame) && bitsof(0.1 * frame) == bitsof(dt)) {
        // Slow motion: the frame time stays on the clock's grid, which packs better than a tenth of it.
        r.replay.frames.push_back(frame);
        r.replay.keys.push_back(keys | stepslow);
    } else {
        r.replay.frames.push_back(dt);
        r.replay.keys.push_back(keys);
    }
}

void recordcell(ReplayRecorder &r, int32_t cell)
{
    // The number of steps recorded so far is the index of the next step, the one the new size
    // applies to.
    uint32_t step = (uint32_t)r.replay.frames.size();
    // Several changes before one step: the last one is the one it is laid out in.
    if (!r.replay.cells.empty() && r.replay.cells.back().step == step)
        r.replay.cells.back().cell = cell;
    else if (r.replay.cells.size() < replaymaxcellchanges)
        r.replay.cells.push_back(CellChange{step, cell});
    else
        r.overflow = true;
}

std::string encodereplay(const Replay &r)
{
    // The shorter of the two vectors sets the step count written.
    const size_t n = r.frames.size() < r.keys.size() ? r.frames.size() : r.keys.size();
    std::vector<uint64_t> base(n);
    for (size_t i = 0; i < n; i++)
        base[i] = bitsof(r.frames[i]);
    // Frame times are differences of clock readings, so their bit patterns share low zero bits:
    // the deltas are stored without them.
    uint64_t any = 0, previous = 0;
    // Deltas are taken between successive bit patterns, modulo 2^64, the first one from 0. OR-ing
    // them together finds the low zero bits they all share.
    for (size_t i = 0; i < n; i++) {
        any |= base[i] - previous;
        previous = base[i];
    }
    // __builtin_ctzll is undefined for 0. any is 0 only when there are no steps or every pattern
    // is 0.
    int shift = any == 0 ? 0 : __builtin_ctzll(any);
    std::string body;
    body.reserve(n * 4 + 16);
    putvarint(body, (uint64_t)shift);
    previous = 0;
    for (size_t i = 0; i < n; i++) {
        int64_t delta = (int64_t)(base[i] - previous) >> shift;
        previous = base[i];
        // Zigzag coding keeps small negative deltas short: 0, -1, 1, -2 become 0, 1, 2, 3.
        putvarint(body, ((uint64_t)delta << 1) ^ (uint64_t)(delta >> 63));
    }
    // The key bytes follow the frame times raw, one per step.
    body.append(reinterpret_cast<const char *>(r.keys.data()), n);
    // Format 2: the cell-size changes after the keys, as their count and then, for each, the steps
    // since the previous change and the cell size.
    const uint32_t format = r.cells.empty() ? 1 : 2;
    if (format == 2) {
        putvarint(body, r.cells.size());
        uint32_t at = 0;
        for (const CellChange &c : r.cells) {
            // Storing gaps between steps, which never go down, keeps each varint small.
            putvarint(body, c.step - at);
            putvarint(body, (uint64_t)(uint32_t)c.cell);
            at = c.step;
        }
    }

    // compressBound is zlib's worst case; the buffer is cut to the real size afterwards. A failed
    // compression gives an empty string.
    uLongf packedsize = compressBound(body.size());
    std::string packed(packedsize, '\0');
    if (compress2(reinterpret_cast<Bytef *>(packed.data()), &packedsize, reinterpret_cast<const Bytef *>(body.data()),
                  body.size(), Z_BEST_COMPRESSION) != Z_OK)
        return std::string();
    packed.resize(packedsize);

    std::string out(magic, 4);
    put32(out, format);
    put32(out, r.rules);
    put32(out, (uint32_t)r.columns);
    put32(out, (uint32_t)r.rows);
    put32(out, (uint32_t)r.cell);
    put32(out, (uint32_t)r.screenwidth);
    put32(out, (uint32_t)r.screenheight);
    put32(out, r.tileseed);
    put32(out, r.gameseed);
    // The step count is written, not the compressed length alone, so that decodereplay can bound
    // the inflation.
    put32(out, (uint32_t)n);
    put32(out, (uint32_t)packed.size());
    out += packed;
    return out;
}

bool decodereplay(const void *bytes, size_t size, Replay *out, std::string *why)
{
    const uint8_t *p = static_cast<const uint8_t *>(bytes);
    // These checks come before any field is read, so the 48 header bytes are known to be there.
    if (p == nullptr || size < headerbytes || std::memcmp(p, magic, 4) != 0)
        return fail(why, "not a replay");
    if (size > replaymaxfile)
        return fail(why, "too large");
    const uint32_t format = get32(p + 4);
    if (format != 1 && format != 2)
        return fail(why, "unknown format version");
    Replay r;
    r.rules = get32(p + 8);
    r.columns = (int32_t)get32(p + 12);
    r.rows = (int32_t)get32(p + 16);
    r.cell = (int32_t)get32(p + 20);
    r.screenwidth = (int32_t)get32(p + 24);
    r.screenheight = (int32_t)get32(p + 28);
    r.tileseed = get32(p + 32);
    r.gameseed = get32(p + 36);
    uint32_t n = get32(p + 40), packedsize = get32(p + 44);
    if (n > replaymaxsteps)
        return fail(why, "step count out of bounds");
    // The compressed part must run exactly to the end of the file.
    if (packedsize != size - headerbytes)
        return fail(why, "truncated or padded");

    // The steps can take no more than this many bytes, so inflating stops there: a small file
    // that unpacks to far more is refused without unpacking it all.
    const size_t limit = 10 + (size_t)n * 11 + (format == 2 ? 10 + (size_t)replaymaxcellchanges * 15 : 0);
    // Each step takes at most a 10-byte varint and its key byte, so a body is at most limit bytes.
    // The extra byte lets an over-long body show as unpacked > limit; for 1000 steps in format 1
    // the buffer is 11011 bytes.
    std::vector<uint8_t> body(limit + 1);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return fail(why, "no memory");
    z.next_in = const_cast<Bytef *>(p + headerbytes);
    z.avail_in = packedsize;
    z.next_out = body.data();
    z.avail_out = (uInt)body.size();
    // With Z_FINISH, Z_STREAM_END comes back only if the whole stream fits. Any input left after
    // the stream's end fails the consumed test.
    int rc = inflate(&z, Z_FINISH);
    size_t unpacked = body.size() - z.avail_out;
    bool consumed = z.avail_in == 0;
    inflateEnd(&z);
    if (rc != Z_STREAM_END || !consumed)
        return fail(why, unpacked > limit ? "unpacks to more than its steps" : "damaged compressed steps");

    const uint8_t *q = body.data(), *end = body.data() + unpacked;
    uint64_t shift;
    // A shift over 63 would be undefined when applied.
    if (!getvarint(q, end, &shift) || shift > 63)
        return fail(why, "damaged steps");
    r.frames.resize(n);
    uint64_t previous = 0;
    for (uint32_t i = 0; i < n; i++) {
        uint64_t v;
        if (!getvarint(q, end, &v))
            return fail(why, "damaged steps");
        int64_t delta = (int64_t)(v >> 1) ^ -(int64_t)(v & 1);
        // Wrapping addition of the unshifted deltas rebuilds each bit pattern exactly.
        previous += (uint64_t)delta << shift;
        r.frames[i] = frombits(previous);
    }
    // Format 1 ends with the keys; format 2 needs at least the keys and then the cell changes.
    if ((size_t)(end - q) < n || (format == 1 && (size_t)(end - q) != n))
        return fail(why, "damaged keys");
    r.keys.assign(q, q + n);
    q += n;
    if (format == 2) {
        uint64_t count, at = 0;
        // A count of 0 is refused because a replay without changes is written as format 1.
        if (!getvarint(q, end, &count) || count == 0 || count > replaymaxcellchanges)
            return fail(why, "damaged cell sizes");
        for (uint64_t i = 0; i < count; i++) {
            uint64_t gap, cell;
            // gap <= n - at keeps every change at or before the step count. Only the cell's upper
            // bound is checked here; replayinbounds checks its lower bound.
            if (!getvarint(q, end, &gap) || !getvarint(q, end, &cell) || gap > n - at || cell > (uint64_t)replaymaxcell)
                return fail(why, "damaged cell sizes");
            at += gap;
            r.cells.push_back(CellChange{(uint32_t)at, (int32_t)cell});
        }
        if (q != end)
            return fail(why, "damaged cell sizes");
    }
    // The final check covers field ranges, NaN frame times and stray key bits. out is written only
    // on success.
    if (!replayinbounds(r, why))
        return false;
    *out = std::move(r);
    return true;
}

ReplayOutcome replaygame(const Replay &r, const ReplayWatcher &afterstep,
                         const std::function<void(const GameState &)> &before)
{
    ReplayOutcome out;
    if (!replayinbounds(r, &out.why))
        return out;
    // The bounds are checked first, so newgame only ever sees sizes within them.
    GameState s = newgame(r.columns, r.rows, r.cell, r.gameseed);
    if (before)
        before(s);

    out.valid = true;
    GameEvents events;
    size_t nextcell = 0;
    const size_t n = r.frames.size();
    for (size_t i = 0; i < n; i++) {
        // All changes for step i are applied before it, in order, so the last one wins; before is
        // called once, after them.
        if (nextcell < r.cells.size() && r.cells[nextcell].step == i) {
            while (nextcell < r.cells.size() && r.cells[nextcell].step == i)
                setcellsize(s, r.cells[nextcell++].cell);
            if (before)
                before(s);
        }
        events.clear();
        // stepslow is masked off the keys: it only marks how dt was stored.
        bool over = gamestep(s, replaydt(r, i), r.keys[i] & (uint8_t)~stepslow, &events);
        if (!events.record.empty())
            out.smashlog.insert(out.smashlog.end(), events.record.begin(), events.record.end());
        out.steps++;
        // A watcher stop leaves valid true and gameover false.
        if (afterstep && !afterstep(s, events))
            break;
        if (over) {
            out.gameover = true;
            if (i + 1 < n) {
                out.valid = false;
                out.why = "steps after the end of the game";
            }
            break;
        }
    }
    out.score = s.score;
    out.bestsmash = s.bestsmash;
    out.time = s.time;
    // Results are copied out first, because freegame releases the state's grids.
    freegame(s);
    return out;
}

std::map<std::string, std::string> replaysbysmash(const std::string &folder)
{
    std::map<std::string, std::string> found;
    std::error_code error;
    // Any error from the directory ends the scan; the replays found so far are kept.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Files over replaymaxfile are skipped before they are read. Files that do not decode are
        // skipped too.
        if (it->path().extension() != ".replay" || it->file_size(error) > replaymaxfile)
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        Replay r;
        if (!decodereplay(bytes.data(), bytes.size(), &r))
            continue;
        SmashReader log;
        // Each replay is played through in full, and its smash.log bytes are read back into
        // records.
        readsmashbytes(log, replaygame(r).smashlog);
        SmashRecord rec;
        std::string message;
        for (int status; (status = readsmash(log, &rec, &message)) != 0;)
            if (status == 1) {
                std::vector<uint8_t> bytes = smashbytes(rec);
                // emplace keeps the first path seen for a record, so with duplicates the
                // directory's iteration order decides which path stays.
                found.emplace(std::string(bytes.begin(), bytes.end()), it->path().string());
            }
    }
    return found;
}

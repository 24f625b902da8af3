// tessary-gallery: turns smash.log into a folder of PNG strips, one per smash, and an index.html
// that lists them best first or in the order they were played. Works offline; reads only the log
// and the game's data files, writes only into the output folder.
#include "game/replay.h"
#include "rules/gems.h"
#include "rules/smashread.h"
#include "rules/smashreplay.h"
#include "game/smashstrip.h"
#include "gfx/display.h"
#include "platform/headless.h"
#include "text/text.h"
#include "tiles/image.h"
#include "tiles/tileset.h"
#include "util/atomicfile.h"
#include "util/datadir.h"
#include "util/escape.h"
#include "util/timer.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Printed to standard output for --help and to standard error, with exit status 2, for any
// argument main cannot use.
const char *usage =
    "usage: tessary-gallery [--out DIR] [--top N] [--cell PIXELS] [smash.log]\n"
    "  Draws every smash in smash.log (default: the game's data folder) as a PNG strip of its passes\n"
    "  and writes DIR/index.html (default DIR: gallery/ beside the log), best smashes first.\n"
    "  --top N         only the N best smashes\n"
    "  --cell PIXELS   cell size of the strips, 8 to 128 (default 32)\n";

// An empty log means smash.log in the user data folder and an empty out means a gallery folder
// beside the log; top -1 keeps every smash.
struct Options {
    std::string log, out;
    long top = -1;
    int cell = 32;
};

// What the page says about one smash.
struct Entry {
    // The record's byte position in the log. It finds the record again for drawing, names its
    // strip file and page anchor, and gives the play order, since later smashes sit further on.
    uint64_t offset;
    // Counted in log order as smashes are read, before any sorting, so it stays the smash's place
    // in play.
    uint32_t number;   // 1 for the first smash in the log
    uint32_t total;
    int32_t passes;
    uint32_t squares;  // bit v set when a square of colour v scored
    uint32_t multiplier;
    float time;
    int32_t columns, rows;
    // drawn is set once a strip has been queued for writing; replays holds whether replaying the
    // record agreed with the log.
    bool drawn = false, replays = false;
    std::string game; // the replay of the game the smash was played in, relative to the page
    // The strip's pixel size, written into the img tag so the page lays out before the pictures
    // load.
    int32_t width = 0, height = 0;
    // Why there is no picture, or why a drawn smash does not replay; it is taken from the replay
    // even when the replay agrees.
    std::string problem;
};

// A gem's colour as a swatch on the dark page: its tile colour, lifted off black and kept off white.
std::string swatch(const GemColour &gem)
{
    char text[8];
    // Maps 0 to 1 onto 0x33 to 0xEE: 0.5 gives 51 + 93.5 = 144.5, which lround makes 145, so "#91"
    // for that channel.
    auto channel = [](float c) { return (int)std::lround(0x33 + c * (0xEE - 0x33)); };
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(gem.red), channel(gem.green), channel(gem.blue));
    return text;
}

// The game's texts are Windows-1252 and the page is UTF-8; the gem texts keep to its Latin-1 part.
std::string utf8(const char *text)
{
    std::string out;
    for (const char *p = text; *p; p++) {
        unsigned char c = (unsigned char)*p;
        if (c < 0x80) {
            out += (char)c;
        } else {
            // Each byte of 0x80 and above is taken as the code point of that value and written as
            // two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
            out += (char)(0xC0 | c >> 6);
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Accepts only a whole decimal number within lo to hi: empty text, trailing characters and
// out-of-range values (errno is set on overflow) all fail and leave out unchanged.
bool parsenumber(const char *text, long lo, long hi, long *out)
{
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (errno || end == text || *end || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// A data file of the game: beside the log (the game's own folder), else beside this program.
std::string findfile(const fs::path &logdir, const char *name)
{
    std::error_code ec;
    if (fs::is_regular_file(logdir / name, ec))
        return (logdir / name).string();
    // On Linux this link names the running program; if it cannot be read, ec is set and the search
    // ends with an empty string.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && fs::is_regular_file(self.parent_path() / name, ec))
        return (self.parent_path() / name).string();
    return "";
}

// Wells larger than this many cells a side are listed without a picture.
constexpr int32_t maxwellside = 64;
// Larger wells than the game's are drawn only while their frame needs no bigger bank than this.
constexpr int64_t maxbankpixels = 16 << 20;

// Offsets differ between records, so no two strips share a file name.
std::string stripname(uint64_t offset) { return "smash-" + std::to_string(offset) + ".png"; }

// Writes a file through util/atomicfile, so a reader never sees half of it: write fills a stream in
// memory, which then replaces the file.
template <class Write> bool writeatomically(const fs::path &target, Write write)
{
    char *bytes = nullptr;
    size_t size = 0;
    // open_memstream grows the buffer as the stream is written; bytes and size are only final
    // after fclose, which is why the file is replaced only after closing.
    std::FILE *f = open_memstream(&bytes, &size);
    if (!f)
        return false;
    bool ok = write(f);
    // The stream is closed whether or not write succeeded, and the result is true only when
    // writing, closing and replacing all did.
    ok = std::fclose(f) == 0 && ok;
    ok = ok && replacefile(target.string(), bytes, size) == 0;
    std::free(bytes);
    return ok;
}

bool writepng(std::FILE *f, const SmashStrip &strip)
{
    // libpng reports errors by jumping back to the setjmp below, where both structures are
    // destroyed and false is returned.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    // Deflating is most of the gallery's work: the Sub filter with the fastest level costs a fifth more
    // space than the best settings and half the time.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    // 8-bit RGB with no interlacing: each row is width * 3 bytes of strip.rgb, written from the
    // top.
    png_set_IHDR(png, info, (png_uint_32)strip.width, (png_uint_32)strip.height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    for (int32_t y = 0; y < strip.height; y++)
        png_write_row(png, strip.rgb.data() + (size_t)y * strip.width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string gametime(float seconds)
{
    // Whole seconds, truncated, as minutes and seconds: 125.7 gives "2:05" and 3725 gives "62:05",
    // with no hours.
    long s = (long)seconds;
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string thousands(uint32_t v)
{
    // A comma goes before each digit with a multiple of three digits after it: 1234567 has 7
    // digits, so commas precede the second and fifth, giving "1,234,567".
    std::string digits = std::to_string(v), out;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// 1st, 2nd, 3rd, 4th, ..., 11th, 12th, 13th, ..., 21st.
std::string ordinal(uint32_t n)
{
    // A tens digit of 1 forces "th", so 11, 12, 13 and 112 end in "th" while 21, 22 and 23 take
    // "st", "nd" and "rd".
    const char *suffix = n % 100 / 10 == 1 ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
    return std::to_string(n) + suffix;
}

void writeentry(std::FILE *f, const Entry &e, size_t rank, size_t played)
{
    // rank is the entry's place best first and played its place latest first; the page's style
    // sheet reads --best and --played as the flex order of the list.
    std::fprintf(f, "<article class=\"smash\" id=\"smash-%llu\" data-offset=\"%llu\" data-total=\"%u\" "
                    "style=\"--best:%zu;--played:%zu\">\n",
                 (unsigned long long)e.offset, (unsigned long long)e.offset, e.total, rank, played);
    std::fprintf(f, "<header><span class=\"rank\">%zu</span><span class=\"total\">%s</span> points"
                    "<span class=\"facts\">%d pass%s &middot; your %s smash &middot; %s into its game",
                 rank, thousands(e.total).c_str(), e.passes, e.passes == 1 ? "" : "es", ordinal(e.number).c_str(),
                 gametime(e.time).c_str());
    if (e.multiplier > 1)
        std::fprintf(f, " &middot; multiplier x%u", e.multiplier);
    std::fprintf(f, "</span></header>\n<p class=\"squares\">");
    if (e.squares == 0)
        std::fprintf(f, "no squares");
    // Bits 1 to gemcolours are the gem colours; any other bit is not shown.
    for (int v = 1; v <= gemcolours; v++)
        if (e.squares & (1u << v))
            std::fprintf(f, "<span class=\"square\"><i style=\"background:%s\"></i>%s: %s</span>",
                         swatch(gems[v]).c_str(), gems[v].name, htmlescape(utf8(gems[v].effect)).c_str());
    std::fprintf(f, "</p>\n");
    if (!e.game.empty())
        std::fprintf(f, "<p class=\"game\">Its game: <a href=\"%s\">%s</a> (watch it with <code>tessary --replay</code>)</p>\n",
                     htmlescape(e.game).c_str(), htmlescape(fs::path(e.game).filename().string()).c_str());
    // A strip is still drawn when the replay disagrees with the log, so the page says it is shown
    // as logged.
    if (e.drawn && !e.replays)
        std::fprintf(f, "<p class=\"problem\">Does not replay: %s. Shown as logged.</p>\n", htmlescape(e.problem).c_str());
    if (e.drawn)
        std::fprintf(f, "<a href=\"%s\"><img src=\"%s\" width=\"%d\" height=\"%d\" loading=\"lazy\" alt=\"smash of %u "
                        "points in %d pass%s\"></a>\n",
                     stripname(e.offset).c_str(), stripname(e.offset).c_str(), e.width, e.height, e.total, e.passes,
                     e.passes == 1 ? "" : "es");
    else
        std::fprintf(f, "<p class=\"problem\">No picture: %s.</p>\n", htmlescape(e.problem).c_str());
    std::fprintf(f, "</article>\n");
}

// best is already in page order; smashes counts every smash read, before --top cut the list.
bool writeindex(const fs::path &target, const std::string &logname, const std::vector<Entry> &best,
                size_t smashes, const std::vector<std::string> &messages)
{
    // Play order: the log is appended as the game goes, so its offsets are in the order played.
    std::vector<size_t> byoffset(best.size());
    for (size_t i = 0; i < best.size(); i++)
        byoffset[i] = i;
    // Sorting by offset, largest first, puts the latest played first: offsets 10, 50, 30 give
    // played places 3, 1, 2.
    std::sort(byoffset.begin(), byoffset.end(), [&](size_t a, size_t b) { return best[a].offset > best[b].offset; });
    std::vector<size_t> played(best.size());
    for (size_t i = 0; i < byoffset.size(); i++)
        played[byoffset[i]] = i + 1;

    // The whole page is built in memory and then replaces index.html at once.
    return writeatomically(target, [&](std::FILE *f) {
        // The main element has id "played": the "Latest first" link makes it the URL target, which
        // switches the order to --played and swaps the headings and links, and "#" clears it. The
        // %% are printf escapes for a literal per cent sign.
        std::fprintf(f, "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                        "<title>Your best smashes &middot; Tessary</title>\n<style>\n"
                        "body{margin:0;background:#111;color:#ddd;font:16px/1.4 sans-serif}\n"
                        "main{padding:1em 2em}\nh1{margin:0 0 .2em;font-size:1.6em;color:#fff}\n"
                        "nav a{color:#9cf;margin-right:1.5em}\nnav a.on{color:#fff;font-weight:bold;text-decoration:none}\n"
                        ".list{display:flex;flex-direction:column;gap:1.5em;margin-top:1em}\n"
                        ".smash{order:var(--best);background:#1b1b1b;border:1px solid #333;padding:.8em 1em}\n"
                        "#played:target .smash{order:var(--played)}\n"
                        "#played:target .bybest,#played .byplay{display:none}\n"
                        "#played:target .byplay{display:inline}\n"
                        ".rank{display:inline-block;min-width:2.2em;color:#888}\n"
                        ".total{font-size:1.5em;font-weight:bold;color:#fff;margin-right:.25em}\n"
                        ".facts{margin-left:1em;color:#aaa}\n.squares{margin:.3em 0;color:#aaa}\n"
                        ".square{margin-right:1.2em}\n.square i{display:inline-block;width:.8em;height:.8em;"
                        "margin-right:.3em;border:1px solid #666;vertical-align:-.05em}\n"
                        ".problem{color:#f96}\nimg{display:block;max-width:100%%;height:auto;max-height:70vh;"
                        "width:auto;background:#000}\n.notes{color:#888;margin-top:2em}\n"
                        "</style>\n</head>\n<body>\n<main id=\"played\">\n<h1><span class=\"bybest\">Your best smashes</span>"
                        "<span class=\"byplay\">Your smashes, latest first</span></h1>\n");
        // The note about the best N appears only when --top left fewer entries than smashes.
        std::fprintf(f, "<p>%zu smash%s from <code>%s</code>%s.</p>\n", smashes, smashes == 1 ? "" : "es",
                     htmlescape(logname).c_str(),
                     best.size() < smashes ? (", the best " + std::to_string(best.size()) + " shown").c_str() : "");
        std::fprintf(f, "<nav><span class=\"bybest\"><a class=\"on\" href=\"#\">Best first</a>"
                        "<a href=\"#played\">Latest first</a></span>"
                        "<span class=\"byplay\"><a href=\"#\">Best first</a>"
                        "<a class=\"on\" href=\"#played\">Latest first</a></span></nav>\n");
        std::fprintf(f, "<p>Each picture shows the well before every pass of the smash, the gems about to burst "
                        "outlined, and under it the smash panel as the game shows it after that pass.</p>\n");
        if (best.empty())
            std::fprintf(f, "<p>No smashes yet: play a game and make some gems burst.</p>\n");
        std::fprintf(f, "<div class=\"list\">\n");
        for (size_t i = 0; i < best.size(); i++)
            writeentry(f, best[i], i + 1, played[i]);
        std::fprintf(f, "</div>\n");
        if (!messages.empty()) {
            std::fprintf(f, "<div class=\"notes\"><p>Parts of the log could not be read:</p><ul>\n");
            for (const std::string &m : messages)
                std::fprintf(f, "<li>%s</li>\n", htmlescape(m).c_str());
            std::fprintf(f, "</ul></div>\n");
        }
        std::fprintf(f, "</main>\n</body>\n</html>\n");
        // A failed write anywhere in the page makes the whole index count as not written.
        return std::ferror(f) == 0;
    });
}

// Writes strips to PNG files on worker threads while the next strips are drawn; at most two strips
// per worker, and 64 MB of pixels, wait, so memory stays bounded.
class StripWriter {
public:
    // Every worker runs work() until finish has been asked for and the queue is empty.
    explicit StripWriter(unsigned workers)
    {
        for (unsigned i = 0; i < workers; i++)
            threads.emplace_back([this] { work(); });
    }
    ~StripWriter() { finish(); }
    void add(SmashStrip strip, fs::path path)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // An empty queue always takes the strip, so one strip larger than the 64 MB limit still
        // gets through; otherwise the caller waits for fewer than two jobs per worker and less
        // than the limit queued.
        room.wait(lock, [&] { return jobs.empty() || (jobs.size() < 2 * threads.size() && queued < maxqueued); });
        queued += strip.rgb.size();
        jobs.push_back({std::move(strip), std::move(path)});
        ready.notify_one();
    }
    // Waits for every file; returns the first that could not be written, or an empty path.
    fs::path finish()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set under the lock so a worker waiting on ready cannot miss it; workers still drain
            // every queued job before returning.
            closing = true;
        }
        ready.notify_all();
        // Called both directly and by the destructor: the second time there are no threads left,
        // so it only returns the recorded failure.
        for (std::thread &t : threads)
            t.join();
        threads.clear();
        return failed;
    }

private:
    struct Job {
        SmashStrip strip;
        fs::path path;
    };
    void work()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                // A worker wakes for a job or for closing, and returns only when closing has left
                // the queue empty.
                ready.wait(lock, [&] { return closing || !jobs.empty(); });
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
                // The bytes are released and room signalled as soon as the job leaves the queue,
                // so drawing resumes while this strip is compressed outside the lock.
                queued -= job.strip.rgb.size();
                room.notify_one();
            }
            bool ok = writeatomically(job.path, [&](std::FILE *f) { return writepng(f, job.strip); });
            if (!ok) {
                // Only the first failing path is kept; the remaining jobs are still written.
                std::lock_guard<std::mutex> lock(mutex);
                if (failed.empty())
                    failed = job.path;
            }
        }
    }
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable ready, room;
    std::deque<Job> jobs;
    bool closing = false;
    size_t queued = 0;                       // bytes of pixels waiting
    static constexpr size_t maxqueued = 64u << 20;
    fs::path failed;
};

// A progress line on standard error, redrawn at most ten times a second on a terminal; elsewhere
// only the final count is written.
struct Progress {
    // Starting at -1 makes the first call on a terminal draw at once.
    double last = -1.0;
    bool terminal = isatty(2) != 0;
    void show(const char *what, size_t done, size_t all, bool final = false)
    {
        double now = gettime();
        // A final call always writes, ending the line; other calls draw only on a terminal and at
        // least 0.1 seconds after the last drawing.
        if (!final && (!terminal || now - last < 0.1))
            return;
        last = now;
        // On a terminal the carriage return redraws the same line.
        std::fprintf(stderr, "%stessary-gallery: %s %zu of %zu", terminal ? "\r" : "", what, done, all);
        if (final)
            std::fputc('\n', stderr);
        std::fflush(stderr);
    }
};

// Opens the log and output folder, reads every record once for its numbers, ranks and trims the
// list, loads the drawing resources, draws each kept smash again from the log while workers write
// the PNGs, then writes the index. Returns 1 on any failure that stops the gallery, 0 otherwise.
int run(const Options &opt)
{
    fs::path logpath = opt.log.empty() ? fs::path(userdatafolder()) / "smash.log" : fs::path(opt.log);
    // A log given as a bare file name has no parent folder, so the working folder stands in for
    // finding data files and replays.
    fs::path logdir = logpath.parent_path().empty() ? fs::path(".") : logpath.parent_path();
    fs::path outdir = opt.out.empty() ? logdir / "gallery" : fs::path(opt.out);

    SmashReader reader;
    if (!opensmashlog(reader, logpath.c_str())) {
        std::fprintf(stderr, "tessary-gallery: cannot read %s: %s\n", logpath.c_str(), std::strerror(errno));
        return 1;
    }
    std::error_code ec;
    fs::create_directories(outdir, ec);
    if (!fs::is_directory(outdir, ec)) {
        std::fprintf(stderr, "tessary-gallery: cannot make the folder %s\n", outdir.c_str());
        return 1;
    }

    // First pass: a few numbers per smash, so memory stays small however long the log is.
    std::vector<Entry> entries;
    std::vector<std::string> messages;
    SmashRecord rec;
    std::string message;
    // readsmash returns 0 at the end, a negative status for a part it could not read (the message
    // is kept for the page's notes and reading goes on) and 1 for a record; records that are not
    // smashes are skipped.
    for (int status; (status = readsmash(reader, &rec, &message)) != 0;) {
        if (status < 0) {
            std::fprintf(stderr, "tessary-gallery: %s: %s\n", logpath.c_str(), message.c_str());
            messages.push_back(message);
            continue;
        }
        if (!issmash(rec))
            continue;
        Entry e{};
        e.offset = rec.offset;
        e.number = (uint32_t)entries.size() + 1;
        e.total = rec.total;
        e.passes = smashpasses(rec);
        e.time = rec.time;
        e.columns = rec.columns;
        e.rows = rec.rows;
        for (const SmashEvent &ev : rec.events) {
            // An event of kind 5 marks a scoring square of colour ev.value; the multiplier is the
            // largest of any event, 0 when there are none, and the page names it only above 1.
            if (ev.kind == 5)
                e.squares |= 1u << ev.value;
            e.multiplier = std::max(e.multiplier, ev.multiplier);
        }
        entries.push_back(e);
    }
    size_t smashes = entries.size();
    // Stable, so smashes with equal totals keep log order and the earlier one ranks higher.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.total > b.total; });
    // --top 0 leaves an empty list, while smashes still counts everything read.
    if (opt.top >= 0 && (size_t)opt.top < entries.size())
        entries.resize((size_t)opt.top);
    std::vector<size_t> order(entries.size());
    for (size_t i = 0; i < order.size(); i++)
        order[i] = i;
    // Drawing follows log order; entries themselves stay best first for the page.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return entries[a].offset < entries[b].offset; });

    // The drawing target: an off-screen bank for one frame of the largest well to draw (the game's is
    // wellcolumns x wellrows; a log from elsewhere may hold others, up to a size that keeps the bank small).
    int32_t maxcolumns = wellcolumns, maxrows = wellrows;
    // Wells over maxwellside cells a side are left out of the bank size, since they get no
    // picture.
    for (const Entry &e : entries)
        if (e.columns <= maxwellside && e.rows <= maxwellside) {
            maxcolumns = std::max(maxcolumns, e.columns);
            maxrows = std::max(maxrows, e.rows);
        }
    // Fonts, sky and display are set up only when there is something to draw.
    if (!entries.empty()) {
        std::string font = findfile(logdir, "font.dat"), sky = findfile(logdir, "skysphere.bmp");
        // A missing or unreadable font only costs the pictures their text; drawing goes on.
        if (font.empty() || !loadfont(font.c_str(), "unitscale"))
            std::fprintf(stderr, "tessary-gallery: font.dat not found beside the log or this program; the "
                                 "pictures will have no text\n");
        char spec[64];
        // The font is scaled as usescreenfont would scale it for a screen wellrows cells of
        // opt.cell pixels tall, that is by wellrows * cell / 700.
        std::snprintf(spec, sizeof spec, "unitscale:scale=%lg", double(wellrows) * opt.cell / 700.0);
        derivefont(spec, "normal");
        if (!sky.empty())
            skysphere = loadbmp(sky.c_str());
        if (skysphere.pixels == nullptr)
            std::fprintf(stderr, "tessary-gallery: skysphere.bmp not found beside the log or this program; the "
                                 "gems will reflect a plain sky\n");
        // Rendering the tiles draws random numbers for their noise, so a fixed seed gives the same
        // gems on every run.
        seedrandom(1);
        maketileset(opt.cell, opt.cell);
        StripFrame frame = stripframe(maxcolumns, maxrows, opt.cell);
        // When the bank for the largest well would exceed 16M pixels, the frame falls back to the
        // game's own well size.
        if ((int64_t)frame.width * frame.bankheight > maxbankpixels)
            frame = stripframe(wellcolumns, wellrows, opt.cell);
        // The headless 24-bit display must be chosen before initgraphics opens it at the bank
        // size.
        platformuseheadless(frame.width, frame.bankheight, headless24);
        initgraphics(nullptr, frame.width, frame.bankheight, "tessary-gallery", 3, true);
    }

    // Each smash links to the replay of its game when one is kept beside the log.
    std::map<std::string, std::string> games = replaysbysmash((logdir / "replays").string());

    Progress progress;
    // One to four workers; hardware_concurrency may return 0, hence the lower bound.
    StripWriter writer(std::max(1u, std::min(4u, std::thread::hardware_concurrency())));
    for (size_t n = 0; n < order.size(); n++) {
        Entry &e = entries[order[n]];
        progress.show("drawing smash", n, order.size());
        // The first pass kept only numbers, so each record is read again at its offset; if that
        // fails the entry is listed without a picture.
        if (!seeksmash(reader, e.offset) || readsmash(reader, &rec, &message) != 1) {
            e.problem = "the record could not be read again";
            continue;
        }
        std::vector<uint8_t> bytes = smashbytes(rec);
        auto game = games.find(std::string(bytes.begin(), bytes.end()));
        if (game != games.end())
            e.game = fs::proximate(fs::absolute(game->second), fs::absolute(outdir), ec).string();
        if (rec.columns > maxwellside || rec.rows > maxwellside) {
            e.problem = "a well of " + std::to_string(rec.columns) + " x " + std::to_string(rec.rows) + " cells";
            continue;
        }
        SmashReplay replay = replaysmash(rec);
        e.replays = replay.agrees;
        e.problem = replay.problem;
        // A strip of width 0 is taken to mean a well too large to draw.
        SmashStrip strip = drawstrip(rec, replay, opt.cell);
        if (strip.width == 0) {
            e.problem = "the well is too large to draw";
            continue;
        }
        e.drawn = true;
        e.width = strip.width;
        e.height = strip.height;
        // May block until the writer has room for the strip.
        writer.add(std::move(strip), outdir / stripname(e.offset));
    }
    // All strips are written before the index, so the page is not written after a failed strip;
    // the leading newline ends a pending progress line.
    fs::path failed = writer.finish();
    if (!failed.empty()) {
        std::fprintf(stderr, "\ntessary-gallery: cannot write %s\n", failed.c_str());
        return 1;
    }
    // With nothing drawn, no final progress line is written.
    if (!order.empty())
        progress.show("drew smash", order.size(), order.size(), true);

    if (!writeindex(outdir / "index.html", logpath.string(), entries, smashes, messages)) {
        std::fprintf(stderr, "tessary-gallery: cannot write %s\n", (outdir / "index.html").c_str());
        return 1;
    }
    std::fprintf(stderr, "tessary-gallery: %zu smash%s, gallery in %s\n", entries.size(),
                 entries.size() == 1 ? "" : "es", (outdir / "index.html").c_str());
    return 0;
}

} // namespace

// Any unknown argument, an option lacking its value or with one parsenumber rejects, or a second
// log name prints the usage and exits with 2; --help exits with 0 and everything else exits with
// run's status.
int main(int argc, char **argv)
{
    Options opt;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        long v;
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (a == "--out" && i + 1 < argc) {
            opt.out = argv[++i];
        } else if (a == "--top" && i + 1 < argc && parsenumber(argv[i + 1], 0, LONG_MAX, &v)) {
            opt.top = v, i++;
        } else if (a == "--cell" && i + 1 < argc && parsenumber(argv[i + 1], 8, 128, &v)) {
            opt.cell = (int)v, i++;
        } else if (!a.empty() && a[0] != '-' && opt.log.empty()) {
            opt.log = a;
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    return run(opt);
}

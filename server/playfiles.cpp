/*
 * Reads the browser build from a folder once and keeps, for each file, its bytes, a gzipped copy
 * and a hash. loadwebfolder drives this: readfile for play.html and each row of served, then
 * gzipbytes and webhash on every body, then replaceall to put each file's hashed address into the
 * page. webpage later fills the page's row marker for one request, and acceptsgzip reads a
 * client's Accept-Encoding to choose between the gzipped and plain copies.
 */
#include "server/playfiles.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Each row is a file name and its Content-Type; a missing file makes the whole load fail.
const char *const served[][2] = {
    {"play.css", "text/css; charset=utf-8"},
    {"play.js", "text/javascript; charset=utf-8"},
    {"tessary.js", "text/javascript; charset=utf-8"},
    {"tessary.wasm", "application/wasm"},
};

bool readfile(const fs::path &path, std::string *bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Only a bad stream counts as a failed read, so an empty file succeeds with empty bytes.
    return !in.bad();
}

void replaceall(std::string &text, const std::string &from, const std::string &to)
{
    // The search resumes after the inserted text, so a replacement that itself contains from is
    // not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace

std::string installedwebfolder()
{
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return "";
    // For example, a binary at /usr/bin/x gives /usr/share/tessary/web; the folder counts only if
    // play.html is there.
    fs::path folder = (self.parent_path() / "../share/tessary/web").lexically_normal();
    return fs::is_regular_file(folder / "play.html", error) ? folder.string() : "";
}

std::string webhash(const std::string &bytes)
{
    // 64-bit FNV-1a: the name a file's bytes are cached under, not a check against tampering.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", (unsigned long long)h);
    return text;
}

std::string gzipbytes(const std::string &bytes)
{
    z_stream z{};
    // A window of 15 plus 16 asks zlib for a gzip header and trailer rather than a raw zlib
    // stream.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return "";
    // deflateBound gives room for the whole output, so one Z_FINISH call should end the stream;
    // any other result returns "".
    std::string out(deflateBound(&z, bytes.size()), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    z.avail_in = uInt(bytes.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : "";
}

bool loadwebfolder(const std::string &folder, WebFolder *web, std::string *error)
{
    // Everything is built in a local, so *web is left untouched when a file is missing.
    WebFolder loaded;
    if (!readfile(fs::path(folder) / "play.html", &loaded.page)) {
        *error = "no play.html in " + folder;
        return false;
    }
    for (const auto &[name, type] : served) {
        WebFile file;
        file.type = type;
        if (!readfile(fs::path(folder) / name, &file.body)) {
            *error = std::string("no ") + name + " in " + folder;
            return false;
        }
        file.gzip = gzipbytes(file.body);
        file.hash = webhash(file.body);
        // For example, "@play.js@" becomes "/play/play.js?v=" followed by its 16-digit hash.
        replaceall(loaded.page, std::string("@") + name + "@", "/play/" + std::string(name) + "?v=" + file.hash);
        loaded.files.emplace(name, std::move(file));
    }
    *web = std::move(loaded);
    return true;
}

std::string webpage(const WebFolder &web, const std::string &extra)
{
    std::string page = web.page;
    replaceall(page, "<!--row-->", extra);
    return page;
}

bool acceptsgzip(const char *value)
{
    // A list of codings, each with an optional quality; gzip;q=0 refuses it.
    std::string list = value ? value : "";
    // Items are split on commas, and the first one naming gzip, x-gzip or * decides the answer.
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find(',', at);
        std::string item = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? list.size() : end + 1;
        size_t semi = item.find(';');
        std::string coding = item.substr(0, semi);
        coding.erase(0, coding.find_first_not_of(" \t"));
        coding.erase(coding.find_last_not_of(" \t") + 1);
        if (coding != "gzip" && coding != "x-gzip" && coding != "*")
            continue;
        if (semi == std::string::npos)
            return true;
        std::string q = item.substr(semi + 1);
        q.erase(std::remove_if(q.begin(), q.end(), [](char c) { return c == ' ' || c == '\t'; }), q.end());
        // "q=0", "q=0.0" and "q=0.000" refuse, while "q=0.5" or "q=1" accept, because only zeros
        // and dots may follow "q=".
        return !(q.rfind("q=0", 0) == 0 && q.find_first_not_of("0.", 2) == std::string::npos);
    }
    // A null value, or one with no gzip coding, means plain bytes.
    return false;
}

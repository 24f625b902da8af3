// The browser build as the board serves it: the files of the web folder (play.html, play.css,
// play.js, tessary.js, tessary.wasm) read once at start, each with its type, its bytes gzipped and a
// hash of its bytes; the page names every file with its hash, so a browser may keep them for good.
#pragma once
#include <map>
#include <string>

struct WebFile {
    std::string type;  // Content-Type
    std::string body;  // the bytes as they are
    std::string gzip;  // the same gzipped
    std::string hash;  // 16 hex digits of the bytes' hash
};

struct WebFolder {
    std::map<std::string, WebFile> files; // by name; play.html is not among them
    std::string page;                     // play.html with every file's address filled in
};

// The folder an installed server serves: share/tessary/web beside its bin folder; "" when not there.
std::string installedwebfolder();
// Reads folder; false with the reason in error when play.html or a file it names is missing.
bool loadwebfolder(const std::string &folder, WebFolder *web, std::string *error);
// The hash the page uses for a file's bytes (16 lower-case hex digits).
std::string webhash(const std::string &bytes);
// bytes gzipped (for a Content-Encoding: gzip answer).
std::string gzipbytes(const std::string &bytes);
// The page with extra (HTML, e.g. the watched row) where play.html has <!--row-->.
std::string webpage(const WebFolder &web, const std::string &extra);
// True when an Accept-Encoding value takes gzip.
bool acceptsgzip(const char *acceptencoding);

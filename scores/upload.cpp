// Score upload: the result is enciphered, hex-encoded into the query of one GET request, and the
// server's answer decides what the high-score screen shows.
#include "scores/upload.h"

#include "net/http.h"
#include "scores/cipher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

std::atomic<int> uploadstatus{0};
std::atomic<int> uploadsrunning{0};

namespace {

const char *const uploadpath = "/games/tessary/hidden/uploadscore.php";
const char *const defaultserver = "localhost:8642";
const char *const successbody = "Upload successful.";

// A server setting must be a bare host[:port]; anything that would change the request line or
// the Host field (blanks, controls, '/', '?', '#', '@'), or a port the connection could not use
// (a second colon, a port that is not a number from 1 to 65535), falls back to the default server.
bool plainhost(const char *text)
{
    if (text == nullptr || *text == 0 || *text == ':')
        return false;
    for (const char *p = text; *p; p++) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c <= ' ' || c >= 127 || std::strchr("/?#@\\", c))
            return false;
    }
    const char *colon = std::strchr(text, ':');
    if (colon == nullptr)
        return true;
    const char *digits = colon + 1;
    size_t n = std::strlen(digits);
    if (n == 0 || n > 5 || std::strspn(digits, "0123456789") != n)
        return false;
    long port = std::strtol(digits, nullptr, 10);
    return port >= 1 && port <= 65535;
}

void appendfield(std::string &text, const char *label, const std::string &value)
{
    text += label;
    text += '\0';
    text += value;
    text += '\0';
}

} // namespace

std::string scoreserver(const char *setting) { return plainhost(setting) ? setting : defaultserver; }

const char *uploadaddress()
{
    // Built on first use and kept to the end, past the exit of the main thread.
    static const std::string *address = [] {
        return new std::string("http://" + scoreserver(std::getenv("TESSARY_SCORE_SERVER")) + uploadpath);
    }();
    return address->c_str();
}

std::string uploadplaintext(const HighScoreEntry &entry)
{
    char number[400];
    std::string text;
    // Text fields are read only as far as their own bytes reach, ended or not.
    appendfield(text, "Name", std::string(entry.name, strnlen(entry.name, sizeof entry.name)));
    std::snprintf(number, sizeof number, "%u", entry.score);
    appendfield(text, "Score", number);
    std::snprintf(number, sizeof number, "%u", entry.smash);
    appendfield(text, "Smash", number);
    std::snprintf(number, sizeof number, "%f", double(entry.time));
    appendfield(text, "Time", number);
    appendfield(text, "Date", std::string(entry.date, strnlen(entry.date, sizeof entry.date)));
    return text;
}

std::string uploadurl(const HighScoreEntry &entry, const char *address)
{
    static const char hex[] = "0123456789abcdef";
    std::string plain = uploadplaintext(entry);
    encipher(reinterpret_cast<unsigned char *>(plain.data()), plain.size(), uploadcipher());
    std::string url = address;
    url += '?';
    for (unsigned char c : plain) {
        url += hex[c >> 4];
        url += hex[c & 15];
    }
    return url;
}

bool uploadscore(const HighScoreEntry &entry, const char *address)
{
    uploadstatus = 1;
    std::string url = uploadurl(entry, address);
    uint32_t length = 0;
    char *body = httpfetch(url.c_str(), &length);
    // The whole body, byte for byte: an embedded zero or a trailing line break is a failure.
    size_t expected = std::strlen(successbody);
    bool ok = body && length == expected && std::memcmp(body, successbody, expected) == 0;
    std::free(body);
    uploadstatus = ok ? 2 : 3;
    return ok;
}

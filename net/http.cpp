// The HTTP GET client used by the score upload.
#include "net/http.h"

#include "net/proxy.h"
#include "util/array.h"
#include "util/escape.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Bytes asked of each recv; responsefeed accepts packets of any size.
constexpr int packetsize = 1000;
// recvtimeout turns this into 10000 ms; that much silence ends the read with whatever has already
// arrived.
constexpr double receivewait = 10.0; // seconds of silence that end a response
// Sixteen hex digits fill exactly 64 bits, so the chunk size in dechunk cannot overflow.
constexpr int maxchunkdigits = 16;   // a chunk size with more hex digits is taken as damage

// Closes the socket whatever way the request ends.
struct SocketGuard {
    // -1 means there is nothing to close; httpsend sets it after closing the socket itself.
    int fd;
    ~SocketGuard()
    {
        if (fd >= 0)
            close(fd);
    }
};

// The six C whitespace characters, tested directly, so the result does not depend on the locale.
bool isspace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A decimal number the way "%d" reads it (blanks, sign, digits), saturated instead of overflowing.
bool readdecimal(const char *&p, const char *end, int *value)
{
    while (p < end && isspace(*p))
        p++;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    if (p >= end || *p < '0' || *p > '9')
        return false;
    long long v = 0;
    // Each step caps v at INT_MAX: "99999999999" reads as 2147483647 and "-99999999999" as
    // -2147483647.
    for (; p < end && *p >= '0' && *p <= '9'; p++)
        v = std::min<long long>(v * 10 + (*p - '0'), INT_MAX);
    *value = int(negative ? -v : v);
    return true;
}

// Splits "name[:port]" from a URL; the port must be a number from 1 to 65535.
bool splithostport(const std::string &text, std::string *name, uint16_t *port)
{
    size_t colon = text.find(':');
    *name = text.substr(0, colon);
    *port = 80;
    if (colon == std::string::npos)
        return true;
    std::string digits = text.substr(colon + 1);
    // Allowing at most five digits keeps value under 100000, so the loop cannot overflow before
    // the range check.
    if (digits.empty() || digits.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    // "host:8080" gives port 8080; "host:", "host:0" and "host:65536" fail; with no colon the port
    // stays 80.
    if (value == 0 || value > 65535)
        return false;
    *port = uint16_t(value);
    return true;
}

} // namespace

// "HTTP/1.1 200 OK" gives major 1, minor 1 and status 200; any other shape returns 0.
int httpstatus(const char *text, size_t n)
{
    const char *p = text, *end = text + n;
    if (n < 5 || std::memcmp(p, "HTTP/", 5) != 0)
        return 0;
    p += 5;
    int major, minor, status;
    if (!readdecimal(p, end, &major) || p >= end || *p++ != '.' || !readdecimal(p, end, &minor))
        return 0;
    if (!readdecimal(p, end, &status))
        return 0;
    return status;
}

// Resolves to IPv4 only and connects to the first address found; returns the descriptor, or -1 on
// an empty name or a failed lookup, socket or connect.
int tcpconnect(const char *host, uint16_t port)
{
    if (host == nullptr || *host == 0)
        return -1;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
        return -1;
    sockaddr_in address{};
    std::memcpy(&address, found->ai_addr, std::min<size_t>(sizeof address, found->ai_addrlen));
    freeaddrinfo(found);
    address.sin_family = AF_INET;
    address.sin_port = htons(port);

    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return -1;
    int rc;
    do
        rc = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Waits up to seconds for data, then reads once. Returns the byte count, 0 on a timeout, -1 when
// the peer has closed and -2 on an error.
int recvtimeout(int socket, char *buffer, int size, double seconds, int flags)
{
    if (!(seconds > 0))
        seconds = 0;
    double whole = std::floor(seconds);
    double micro = std::floor((seconds - whole) * 1000000);
    // Fractions of a millisecond round up (0.0004 s gives 1 ms); the wait is capped at INT_MAX.
    double ms = whole * 1000 + std::ceil(micro / 1000);
    int timeout = ms > INT_MAX ? INT_MAX : int(ms);

    pollfd wait{socket, POLLIN, 0};
    int rc;
    do
        rc = poll(&wait, 1, timeout);
    while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return -2;
    if (rc == 0)
        return 0;
    ssize_t n;
    do
        n = recv(socket, buffer, size_t(size), flags);
    while (n < 0 && errno == EINTR);
    if (n > 0)
        return int(n);
    return n == 0 ? -1 : -2;
}

// Also called by responsefinish to leave the object empty and ready for reuse.
void responsestart(HttpResponse *r)
{
    *r = HttpResponse{};
    r->statusline = true;
}

namespace {

// Blanks and tabs around header words.
const char *skipblanks(const char *p, const char *end)
{
    while (p < end && (*p == ' ' || *p == '\t'))
        p++;
    return p;
}

// Case-insensitive match of all of [p, end) against word, which must be lowercase; a range of a
// different length never matches.
bool sameword(const char *p, const char *end, const char *word)
{
    size_t n = std::strlen(word);
    if (size_t(end - p) != n)
        return false;
    for (size_t i = 0; i < n; i++)
        if (lowercase(p[i]) != word[i])
            return false;
    return true;
}

// True when a header line is a Transfer-Encoding field whose comma-separated codings include
// chunked (names compared without regard to case; parameters after ';' ignored).
bool nameschunked(const char *line, size_t length)
{
    const char *end = line + length;
    const char *colon = static_cast<const char *>(std::memchr(line, ':', length));
    if (colon == nullptr || !sameword(line, colon, "transfer-encoding"))
        return false;
    // In "Transfer-Encoding: gzip, Chunked;x=1" the second coding matches once its blanks and
    // parameters are trimmed.
    for (const char *p = colon + 1; p < end;) {
        const char *comma = static_cast<const char *>(std::memchr(p, ',', size_t(end - p)));
        const char *stop = comma ? comma : end;
        const char *semicolon = static_cast<const char *>(std::memchr(p, ';', size_t(stop - p)));
        const char *wordend = semicolon ? semicolon : stop;
        const char *word = skipblanks(p, wordend);
        while (wordend > word && (wordend[-1] == ' ' || wordend[-1] == '\t'))
            wordend--;
        if (sameword(word, wordend, "chunked"))
            return true;
        p = comma ? comma + 1 : end;
    }
    return false;
}

// A header line has ended: the status line is judged, a field may name the chunked coding.
bool headerline(HttpResponse *r)
{
    bool status = r->statusline;
    r->statusline = false;
    size_t length = r->linelength;
    r->linelength = 0;
    // A status of 400 or above fails the response; for example, 404 / 100 is 4.
    if (status)
        return httpstatus(r->line, length) / 100 < 4;
    if (nameschunked(r->line, length))
        r->chunked = true;
    return true;
}

} // namespace

bool responsefeed(HttpResponse *r, const char *packet, size_t n)
{
    if (r->failed)
        return false;
    // newlines counts consecutive CR and LF bytes, and four in a row end the headers; any other
    // byte resets the count and joins the current line.
    if (r->newlines < 4) {
        for (size_t i = 0; i < n; i++) {
            char c = packet[i];
            if (c == 13 || c == 10) {
                // Only the first CR or LF after a line's text completes that line.
                if (r->newlines == 0 && !headerline(r)) {
                    r->failed = true;
                    return false;
                }
                if (++r->newlines == 4) {
                    // What follows the blank line starts the body; 100 bytes leave a capacity of
                    // 151, and the extra byte keeps length below capacity.
                    size_t rest = n - 1 - i;
                    r->capacity = rest + rest / 2 + 1;
                    r->body = static_cast<char *>(std::malloc(r->capacity));
                    std::memcpy(r->body, packet + i + 1, rest);
                    r->length = rest;
                    break;
                }
                continue;
            }
            r->newlines = 0;
            // An overlong line is cut at the buffer size less one, and that does not fail the
            // response.
            if (r->linelength < sizeof r->line - 1)
                r->line[r->linelength++] = c;
        }
        return true;
    }
    // Written as a subtraction so the sum cannot wrap.
    if (n > httpmaxbody - r->length) {
        r->failed = true;
        return false;
    }
    size_t length = r->length + n;
    // Growing the buffer keeps length strictly below capacity, which leaves room for the
    // terminator responsefinish writes.
    if (length >= r->capacity) {
        size_t capacity = length + length / 2 + 1;
        char *grown = static_cast<char *>(std::malloc(capacity));
        std::memcpy(grown, r->body, r->length);
        std::free(r->body);
        r->body = grown;
        r->capacity = capacity;
    }
    std::memcpy(r->body + r->length, packet, n);
    r->length = length;
    return true;
}

// Decodes the chunked body in place: "5\r\nhello\r\n0\r\n\r\n" becomes "hello", length 5. The
// write pointer never passes the read pointer, and malformed or short data stops decoding while
// keeping what was already decoded.
size_t dechunk(char *body, size_t length)
{
    const char *end = body + length;
    char *r = body, *w = body;
    for (;;) {
        while (r < end && isspace(*r))
            r++;
        if (r < end && *r == '+')
            r++;
        uint64_t size = 0;
        int digits = 0;
        for (int d; r < end && (d = hexdigit(*r)) >= 0; r++) {
            if (++digits > maxchunkdigits)
                return size_t(w - body);
            size = size * 16 + uint64_t(d);
        }
        if (size == 0) // no digits, a minus sign, or the last chunk
            break;
        // Anything after the size up to the end of the line is skipped.
        const char *lf = static_cast<const char *>(std::memchr(r, '\n', size_t(end - r)));
        if (lf == nullptr)
            break;
        r = const_cast<char *>(lf) + 1;
        // A chunk longer than the data received stops decoding instead of being copied in part.
        if (size > uint64_t(end - r))
            break;
        std::memmove(w, r, size_t(size));
        w += size;
        r += size;
        lf = static_cast<const char *>(std::memchr(r, '\n', size_t(end - r)));
        if (lf == nullptr)
            break;
        r = const_cast<char *>(lf) + 1;
    }
    return size_t(w - body);
}

// Takes the body out of r and resets r. Returns null, freeing any body, when the response failed
// or its headers never ended; otherwise the caller owns the malloc'd result.
char *responsefinish(HttpResponse *r, uint32_t *length)
{
    char *body = r->body;
    size_t n = r->length;
    bool ok = body != nullptr && !r->failed;
    bool chunked = r->chunked;
    responsestart(r);
    if (!ok) {
        std::free(body);
        return nullptr;
    }
    if (chunked)
        n = dechunk(body, n);
    // In bounds because responsefeed keeps length below capacity and dechunk only shrinks it.
    body[n] = 0;
    if (length)
        *length = uint32_t(n);
    return body;
}

char *httprequest(const char *request, const char *host, uint16_t port, uint32_t *length)
{
    return httpsend(request, std::strlen(request), host, port, length);
}

char *httpsend(const char *request, size_t size, const char *host, uint16_t port, uint32_t *length)
{
    SocketGuard s{tcpconnect(host, port)};
    if (s.fd < 0)
        return nullptr;
    // MSG_NOSIGNAL: a server that hangs up early must fail this request, not end the game.
    for (size_t done = 0; done < size;) {
        // Repeats until every byte has gone, since send may take only part of the buffer.
        ssize_t sent = send(s.fd, request + done, size - done, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return nullptr;
        done += size_t(sent);
    }

    HttpResponse response;
    responsestart(&response);
    char buffer[packetsize];
    for (;;) {
        int n = recvtimeout(s.fd, buffer, packetsize, receivewait, 0);
        // A timeout, a close, an error or a failed response each end the reading; what has arrived
        // is then finished.
        if (n <= 0 || !responsefeed(&response, buffer, size_t(n)))
            break;
    }
    close(s.fd);
    s.fd = -1;
    return responsefinish(&response, length);
}

char *httpget(const char *url, uint32_t *length) { return httpsendurl(url, "GET", nullptr, 0, length); }

char *httppost(const char *url, const void *body, size_t size, uint32_t *length)
{
    return httpsendurl(url, "POST", body, size, length);
}

char *httpsendurl(const char *url, const char *method, const void *body, size_t size, uint32_t *length)
{
    const char *slashes = std::strstr(url, "//");
    if (slashes == nullptr)
        return nullptr;
    const char *path = std::strchr(slashes + 2, '/');
    if (path == nullptr)
        return nullptr;
    std::string host(slashes + 2, path);
    std::string request = std::string(method) + " " + url + " HTTP/1.1\r\nHost: " + host + "\r\n";
    if (body != nullptr)
        request += "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(size) + "\r\n";
    request += "Connection: close\r\n\r\n";
    if (body != nullptr)
        request.append(static_cast<const char *>(body), size);

    loadproxysettings();
    // With a proxy set, the same request text goes to the proxy's host and port.
    if (const char *proxy = proxyhost())
        return httpsend(request.data(), request.size(), proxy, proxyport(), length);
    // The Host field keeps "name:port" as written; the connection goes to that port.
    std::string name;
    uint16_t port;
    if (!splithostport(host, &name, &port))
        return nullptr;
    return httpsend(request.data(), request.size(), name.c_str(), port, length);
}

char *httpfetch(const char *url, uint32_t *length)
{
    // length is left untouched when the fetch fails.
    uint32_t n = 0;
    char *body = httpget(url, &n); // the body already ends in a zero byte
    if (body && length)
        *length = n;
    return body;
}

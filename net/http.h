// A minimal HTTP/1.1 client, GET and POST: one request per fresh TCP connection, the body comes back whole.
#pragma once
#include <cstddef>
#include <cstdint>

// The largest body a request accepts; a server that sends more makes the request fail.
constexpr size_t httpmaxbody = 1 << 20;

// Fetches url; returns the body followed by a zero byte (free with free()), or null on any
// failure. Stores the body's length (without the zero) in *length when length is given.
char *httpfetch(const char *url, uint32_t *length = nullptr);
// Parses url (scheme://host[:port]/path), sends the GET request straight to the host or through
// the user's proxy, and returns the body (free with free()) and its length, or null.
char *httpget(const char *url, uint32_t *length);
// Sends body (size bytes, any bytes) to url in a POST request, straight or through the proxy as
// httpget does; returns the response body (free with free()) and its length, or null.
char *httppost(const char *url, const void *body, size_t size, uint32_t *length);
// The request of method for url, with body when it is not null, sent as httpget sends.
char *httpsendurl(const char *url, const char *method, const void *body, size_t size, uint32_t *length);
// httprequest for a request of size bytes, which may hold zero bytes.
char *httpsend(const char *request, size_t size, const char *host, uint16_t port, uint32_t *length);
// One connection to host:port: sends request, reads until the peer closes or falls silent for
// 10 seconds, refuses status 400 and above, splits off the header, decodes a chunked body.
char *httprequest(const char *request, const char *host, uint16_t port, uint32_t *length);
// Resolves host (IPv4) and connects to port; returns the socket or -1.
int tcpconnect(const char *host, uint16_t port);
// Waits up to seconds for data, then receives once: n > 0 bytes, 0 nothing in time, -1 the peer
// closed, -2 error.
int recvtimeout(int socket, char *buffer, int size, double seconds, int flags);

// The receiving side of httprequest, fed packet by packet (exposed so that packet boundaries can
// be tested exactly).
struct HttpResponse {
    char *body;         // null until the header has ended
    size_t length;      // body bytes so far
    size_t capacity;    // always above length once body is set
    int newlines;       // CR and LF bytes in a row; the header ends at 4
    char line[256];     // the header line being received (its first 255 bytes), zero-terminated
    size_t linelength;
    bool statusline;    // the line being received is the first one, the status line
    bool chunked;       // a Transfer-Encoding field names the chunked coding
    bool failed;        // refused status or oversized body: no body will be returned
};
// Starts an empty response.
void responsestart(HttpResponse *r);
// Takes one received packet; returns false when receiving should stop (refused or too large). The
// status is judged once the whole status line has arrived, whatever the packets.
bool responsefeed(HttpResponse *r, const char *packet, size_t n);
// Ends the response: decodes a chunked body and hands it over (free with free()) with its length,
// or returns null when there is no body. The response is empty afterwards.
char *responsefinish(HttpResponse *r, uint32_t *length);
// Decodes a chunked body of length bytes in place; returns the decoded length. Stops at a bad or
// oversized chunk and keeps what was decoded before it.
size_t dechunk(char *body, size_t length);
// The status number of a status line "HTTP/x.y code" at the start of text, or 0 if there is none.
int httpstatus(const char *text, size_t n);

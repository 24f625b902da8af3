// A cap on the size of a request's head (request line and header fields) and on the time it may take
// to arrive, checked before the HTTP library reads the connection. The library in Debian 12 refuses
// an overlong line only after it has buffered all of it, and takes any number of header fields.
#pragma once
#include <httplib.h>

#include <memory>

// The largest request head taken, in bytes, and the longest it may take to arrive.
constexpr size_t headmaxbytes = 8192;
constexpr int headmaxms = 5000;

// Waits until the head of the request on socket has arrived, looking at it without taking it. When it
// is larger than headmaxbytes or slower than maxms, answers 431 or 408 and shuts the connection down
// (the library then finds it closed). Returns true when the request may go on.
bool guardhead(int socket, int maxms = headmaxms);
// A worker pool of n threads that runs guardhead on each new connection before the library serves it.
// Serve one request per connection with it, so that every request passes the guard.
std::unique_ptr<httplib::TaskQueue> guardedpool(size_t n);

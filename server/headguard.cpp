// The request-head guard. The library's accept loop hands each new connection to the task queue
// right after accepting it, on the same thread; accept below notes the socket so the queue knows
// which connection a task serves.
#include "server/headguard.h"

#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

thread_local int lastaccepted = -1;

void answer(int socket, const char *status)
{
    std::string response = std::string("HTTP/1.1 ") + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                           std::to_string(std::strlen(status) + 1) + "\r\nConnection: close\r\n\r\n" + status + "\n";
    send(socket, response.data(), response.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    shutdown(socket, SHUT_RDWR);
}

class GuardedPool : public httplib::TaskQueue {
public:
    explicit GuardedPool(size_t n) : pool_(n) {}
    void enqueue(std::function<void()> fn) override
    {
        int socket = lastaccepted;
        lastaccepted = -1;
        pool_.enqueue([fn = std::move(fn), socket] {
            if (socket >= 0)
                guardhead(socket);
            fn();
        });
    }
    void shutdown() override { pool_.shutdown(); }

private:
    httplib::ThreadPool pool_;
};

} // namespace

// Takes the place of the C library's accept for the HTTP library (it is the only caller in the
// server) and notes the socket for the task queue on this thread.
extern "C" int accept(int fd, struct sockaddr *address, socklen_t *length)
{
    int socket = accept4(fd, address, length, 0);
    lastaccepted = socket;
    return socket;
}

bool guardhead(int socket, int maxms)
{
    using namespace std::chrono;
    auto deadline = steady_clock::now() + milliseconds(maxms);
    char head[headmaxbytes + 1];
    ssize_t seen = 0;
    for (;;) {
        int left = int(duration_cast<milliseconds>(deadline - steady_clock::now()).count());
        if (left <= 0) {
            answer(socket, "408 Request Timeout");
            return false;
        }
        pollfd p{socket, POLLIN, 0};
        if (poll(&p, 1, left) <= 0)
            continue; // the deadline check above ends it
        ssize_t n = recv(socket, head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
        if (n <= 0)
            return false; // closed or failed: the library finds out for itself
        if (memmem(head, size_t(n), "\r\n\r\n", 4))
            return true;
        if (size_t(n) > headmaxbytes) {
            answer(socket, "431 Request Header Fields Too Large");
            return false;
        }
        if (n == seen) // nothing new yet: the bytes already there keep the socket readable
            std::this_thread::sleep_for(milliseconds(2));
        seen = n;
    }
}

std::unique_ptr<httplib::TaskQueue> guardedpool(size_t n)
{
    return std::make_unique<GuardedPool>(n);
}

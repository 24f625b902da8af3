// Hostile clients against a real tessary-server process, shared by the hostile-client test and its
// benchmark: slow heads, slow and endless bodies, range requests, idle connections, oversized bodies
// announced with Expect: 100-continue. Each keeps its connections busy until it is destroyed, while
// a normal client fetches the page.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hostile {

using Clock = std::chrono::steady_clock;

// A tessary-server started from binary with extra arguments, on a free port of 127.0.0.1, over a
// database in a fresh folder. Its log is collected as it comes.
struct Server {
    pid_t pid = -1;
    int port = 0;
    std::string dir;
    std::mutex lock;
    std::condition_variable logged;
    std::string log;
    std::thread reader;

    Server(const std::string &binary, const std::vector<std::string> &extra)
    {
        char pattern[] = "/tmp/tessary-hostile.XXXXXX";
        dir = mkdtemp(pattern);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        std::vector<std::string> args = {binary, "--listen", "127.0.0.1:0", "--database", dir + "/scores.sqlite"};
        args.insert(args.end(), extra.begin(), extra.end());
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 2);
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        reader = std::thread([this, fd = out[0]] {
            char buffer[4096];
            ssize_t n;
            while ((n = read(fd, buffer, sizeof buffer)) > 0) {
                std::lock_guard<std::mutex> l(lock);
                log.append(buffer, size_t(n));
                logged.notify_all();
            }
            close(fd);
            std::lock_guard<std::mutex> l(lock);
            log += "\n(end)";
            logged.notify_all();
        });
        std::unique_lock<std::mutex> l(lock);
        logged.wait_for(l, std::chrono::seconds(20), [this] {
            size_t at = log.find("http://127.0.0.1:");
            if (at != std::string::npos)
                port = std::atoi(log.c_str() + at + 17);
            return port > 0 || log.find("(end)") != std::string::npos;
        });
    }
    ~Server()
    {
        stop();
        std::filesystem::remove_all(dir);
    }
    // SIGTERM, then waits for the process; its exit status.
    int stop()
    {
        int status = -1;
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, &status, 0);
            pid = -1;
        }
        if (reader.joinable())
            reader.join();
        return status;
    }
    // Waits until the log holds text; false when it did not within seconds.
    bool waitlog(const std::string &text, double seconds)
    {
        std::unique_lock<std::mutex> l(lock);
        return logged.wait_for(l, std::chrono::duration<double>(seconds),
                               [&] { return log.find(text) != std::string::npos; });
    }
    // The server's resident memory in kB.
    long rss() const
    {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::atol(line.c_str() + 6);
        return 0;
    }
};

// A connection to 127.0.0.1:port from the local address from; -1 when none.
inline int connectto(int port, const char *from = nullptr)
{
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        bind(s, reinterpret_cast<sockaddr *>(&local), sizeof local);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

inline bool sendall(int s, const std::string &text)
{
    for (size_t sent = 0; sent < text.size();) {
        ssize_t n = send(s, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}

// Everything the server sends on s until it closes or seconds pass.
inline std::string readall(int s, double seconds)
{
    std::string answer;
    char buffer[65536];
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        pollfd p{s, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0)
            break;
        ssize_t n = recv(s, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, size_t(n));
    }
    return answer;
}

inline int statusof(const std::string &response)
{
    int status = 0;
    std::sscanf(response.c_str(), "HTTP/%*d.%*d %d", &status);
    return status;
}

// A normal client's GET / on a fresh connection: the seconds until the whole answer had come (-1 when
// no full answer came within limit seconds) and its status.
inline double timedget(int port, double limit, int *status = nullptr, const char *from = "127.0.0.2")
{
    auto began = Clock::now();
    int s = connectto(port, from);
    std::string answer;
    if (s >= 0 && sendall(s, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"))
        answer = readall(s, limit);
    if (s >= 0)
        close(s);
    double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    if (status)
        *status = statusof(answer);
    bool whole = answer.find("</html>") != std::string::npos;
    return whole && seconds <= limit ? seconds : -1;
}

// A hostile client: opens its connections, then keeps poking them on a thread of its own (every
// interval) until destroyed. What it saw is left in its fields.
struct Attack {
    std::vector<int> sockets;
    std::atomic<bool> stopping{false};
    std::mutex lock;
    std::condition_variable wake;
    std::thread thread;
    std::atomic<long long> sent{0};
    std::atomic<int> closed{0}; // connections the server ended
    std::string firstanswer;    // what the first connection was answered, when the server answered

    ~Attack()
    {
        {
            std::lock_guard<std::mutex> l(lock);
            stopping = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
        for (int s : sockets)
            if (s >= 0)
                close(s);
    }
    // Runs poke(socket index) on every open connection each interval, noting those the server ended.
    void every(std::chrono::milliseconds interval, std::function<bool(size_t)> poke)
    {
        thread = std::thread([this, interval, poke] {
            std::unique_lock<std::mutex> l(lock);
            while (!wake.wait_for(l, interval, [this] { return stopping.load(); })) {
                for (size_t k = 0; k < sockets.size(); k++) {
                    if (sockets[k] < 0)
                        continue;
                    char buffer[4096];
                    ssize_t n = recv(sockets[k], buffer, sizeof buffer, MSG_DONTWAIT);
                    if (n > 0 && k == 0 && firstanswer.size() < 4096)
                        firstanswer.append(buffer, size_t(n));
                    if (n == 0 || (n < 0 && errno != EAGAIN) || !poke(k)) {
                        close(sockets[k]);
                        sockets[k] = -1;
                        closed++;
                    }
                }
            }
        });
    }
};

inline const char *replayclaim()
{
    return "/api/replays?name=Mallory&score=1&smash=0&time=1.000000&date=2026-Jan-01%2000:00";
}

// Connections that send a request head a header line at a time, never ending it.
inline std::unique_ptr<Attack> slowheads(int port, int n)
{
    auto a = std::make_unique<Attack>();
    for (int k = 0; k < n; k++) {
        a->sockets.push_back(connectto(port));
        sendall(a->sockets.back(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    a->every(std::chrono::milliseconds(300), [s = a.get()](size_t k) {
        s->sent += 7;
        return sendall(s->sockets[k], "X-a: b\r\n");
    });
    return a;
}

// Replays whose announced megabyte of body comes a byte at a time.
inline std::unique_ptr<Attack> slowbodies(int port, int n)
{
    auto a = std::make_unique<Attack>();
    for (int k = 0; k < n; k++) {
        a->sockets.push_back(connectto(port));
        sendall(a->sockets.back(), std::string("POST ") + replayclaim() +
                                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n\r\n");
    }
    a->every(std::chrono::milliseconds(300), [s = a.get()](size_t k) {
        s->sent++;
        return sendall(s->sockets[k], "x");
    });
    return a;
}

// One replay announcing 2^62 bytes of body, sent as fast as the server takes it.
inline std::unique_ptr<Attack> endlessbody(int port)
{
    auto a = std::make_unique<Attack>();
    a->sockets.push_back(connectto(port));
    sendall(a->sockets.back(), std::string("POST ") + replayclaim() +
                                   " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4611686018427387904\r\n\r\n");
    a->every(std::chrono::milliseconds(1), [s = a.get()](size_t k) {
        static const std::string chunk(1 << 16, 'x');
        auto until = Clock::now() + std::chrono::milliseconds(50);
        while (Clock::now() < until) {
            ssize_t n = send(s->sockets[k], chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0)
                return errno == EAGAIN;
            s->sent += n;
        }
        return true;
    });
    return a;
}

// Page requests asking for 2,600 ranges each, never reading their answers.
inline std::unique_ptr<Attack> ranges(int port, int n)
{
    std::string range = "bytes=0-";
    for (int k = 1; k < 2600; k++)
        range += ",0-";
    auto a = std::make_unique<Attack>();
    for (int k = 0; k < n; k++) {
        a->sockets.push_back(connectto(port));
        sendall(a->sockets.back(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: " + range + "\r\n\r\n");
    }
    return a;
}

// Connections that send nothing at all.
inline std::unique_ptr<Attack> idle(int port, int n)
{
    auto a = std::make_unique<Attack>();
    for (int k = 0; k < n; k++)
        a->sockets.push_back(connectto(port));
    return a;
}

// Replays announcing two megabytes and waiting for "100 Continue" before sending any of it.
inline std::unique_ptr<Attack> expectcontinue(int port, int n)
{
    auto a = std::make_unique<Attack>();
    for (int k = 0; k < n; k++) {
        a->sockets.push_back(connectto(port));
        sendall(a->sockets.back(), std::string("POST ") + replayclaim() +
                                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2097152\r\n"
                                       "Expect: 100-continue\r\n\r\n");
    }
    return a;
}

} // namespace hostile

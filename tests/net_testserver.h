// A scripted HTTP server on 127.0.0.1 for the client tests: records each request it receives and
// answers it with a list of packets, sent one by one with a pause between them.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ServerScript {
    std::vector<std::string> packets; // sent in order, then the connection is closed
    int pausems = 40;                 // between packets, so that they arrive as separate reads
    int silentms = 0;                 // after the packets, stay connected and silent this long
    int connections = 1;              // connections answered (one after another) before stopping
    bool wholebody = false;           // read the body too, as far as its Content-Length reaches
};

class TestServer {
public:
    explicit TestServer(ServerScript script) : script_(std::move(script))
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (bind(listener_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(listener_, 8) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr *>(&a), &size) != 0)
            return;
        port = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~TestServer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        close(listener_);
    }
    // The requests received so far, in order of arrival.
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

    uint16_t port = 0;

private:
    // Waits for fd to become readable in short slices until stop or the deadline.
    bool wait(int fd, std::chrono::steady_clock::time_point deadline)
    {
        while (!stop_ && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0)
                return true;
        }
        return false;
    }
    void pause(int ms)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!stop_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    void run()
    {
        using namespace std::chrono;
        for (int k = 0; k < script_.connections && !stop_; k++) {
            if (!wait(listener_, steady_clock::now() + seconds(20)))
                return;
            int c = accept(listener_, nullptr, nullptr);
            if (c < 0)
                return;
            std::string request;
            char buffer[4096];
            auto deadline = steady_clock::now() + seconds(5);
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 &&
                   wait(c, deadline)) {
                ssize_t n = recv(c, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                request.append(buffer, size_t(n));
            }
            size_t headerend = request.find("\r\n\r\n"), field = request.find("Content-Length: ");
            if (script_.wholebody && headerend != std::string::npos && field < headerend) {
                size_t total = headerend + 4 + std::stoul(request.substr(field + 16));
                while (request.size() < total && wait(c, deadline)) {
                    ssize_t n = recv(c, buffer, sizeof buffer, 0);
                    if (n <= 0)
                        break;
                    request.append(buffer, size_t(n));
                }
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
            }
            for (size_t i = 0; i < script_.packets.size() && !stop_; i++) {
                if (i > 0)
                    pause(script_.pausems);
                const std::string &p = script_.packets[i];
                for (size_t sent = 0; sent < p.size();) {
                    ssize_t n = send(c, p.data() + sent, p.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent += size_t(n);
                }
            }
            pause(script_.silentms);
            close(c);
        }
    }

    ServerScript script_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// The request bytes the client must send for url with the given Host field.
inline std::string expectedrequest(const std::string &url, const std::string &host)
{
    return "GET " + url + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n";
}

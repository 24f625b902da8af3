// Sends distinct uploads to a score server from several threads for a while, the way the game sends
// them, and prints the score of every upload the server acknowledged, one a line, as soon as it is.
// The scores count up from FIRST (default 1), so every upload is a different result.
// Usage: e2e_server_uploader http://HOST:PORT SECONDS THREADS [FIRST]
#include "net/http.h"
#include "scores/upload.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s http://HOST:PORT SECONDS THREADS [FIRST]\n", argv[0]);
        return 2;
    }
    std::string address = std::string(argv[1]) + "/games/tessary/hidden/uploadscore.php";
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[2]));
    std::atomic<uint32_t> serial{argc == 5 ? uint32_t(std::strtoul(argv[4], nullptr, 10)) : 1u};
    std::mutex out;
    std::vector<std::thread> threads;
    for (int t = 0; t < std::atoi(argv[3]); t++)
        threads.emplace_back([&, t] {
            while (std::chrono::steady_clock::now() < until) {
                HighScoreEntry e{};
                std::snprintf(e.name, sizeof e.name, "uploader %d", t);
                e.score = serial++;
                e.time = 61.5f;
                std::snprintf(e.date, sizeof e.date, "2026-Dec-13 04:27");
                std::string url = uploadurl(e, address.c_str());
                char *body = httpfetch(url.c_str());
                if (body && std::strcmp(body, "Upload successful.") == 0) {
                    std::lock_guard<std::mutex> lock(out);
                    std::printf("%u\n", e.score);
                    std::fflush(stdout);
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                std::free(body);
            }
        });
    for (auto &t : threads)
        t.join();
    return 0;
}

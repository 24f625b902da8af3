// Load on the real tessary-server: 64 connections at once, each request on a fresh connection as the
// game makes it, through the game's own HTTP client. Reports durable uploads a second, latency
// percentiles and the server's resident memory at rest and under load.
//   cmake --build build --target tessary-server bench_server_load && build/bench_server_load
// TESSARY_BENCH_SERVER names another server binary to measure, TESSARY_BENCH_SERVER_ARGS adds options.
// TESSARY_BENCH_DATABASE gives a database (a postgresql:// URI) instead of a fresh SQLite file, and
// TESSARY_BENCH_SERVERS how many servers share it (the connections are spread over them; memory and CPU
// are their sums):
//   pg_virtualenv env TESSARY_BENCH_DATABASE=postgresql:// TESSARY_BENCH_SERVERS=2 build/bench_server_load
#include "net/http.h"
#include "scores/upload.h"

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int connections = 64;
constexpr double seconds = 5;

// The server under test: started once for the whole program, stopped at exit.
struct Server {
    pid_t pid = -1;
    int port = 0;
    std::string dir;

    explicit Server(std::string database)
    {
        char pattern[] = "/tmp/tessary-bench.XXXXXX";
        dir = mkdtemp(pattern);
        std::string log = dir + "/log";
        if (database.empty())
            database = dir + "/scores.sqlite";
        pid = fork();
        if (pid == 0) {
            // Any free port; the log's first line says which.
            if (!freopen(log.c_str(), "w", stderr))
                _exit(127);
            const char *binary = std::getenv("TESSARY_BENCH_SERVER");
            std::vector<std::string> args = {binary ? binary : TESSARY_BUILD_DIR "/tessary-server", "--listen",
                                             "127.0.0.1:0", "--database", database, "--upload-rate", "0"};
            std::istringstream extra(std::getenv("TESSARY_BENCH_SERVER_ARGS") ? std::getenv("TESSARY_BENCH_SERVER_ARGS") : "");
            for (std::string a; extra >> a;)
                args.push_back(a);
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        for (int k = 0; k < 100 && port == 0; k++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::ifstream in(log);
            std::string line;
            std::getline(in, line);
            size_t at = line.find("http://127.0.0.1:");
            if (at != std::string::npos)
                port = std::atoi(line.c_str() + at + 17);
        }
        if (port > 0)
            return;
        std::fprintf(stderr, "tessary-server did not start (is it built?)\n");
        std::exit(1);
    }
    ~Server()
    {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        std::filesystem::remove_all(dir);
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
    // CPU seconds the server has used so far (user and system).
    double cpu() const
    {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        size_t at = text.rfind(')');
        if (at == std::string::npos)
            return 0;
        std::istringstream fields(text.substr(at + 2));
        std::string skip;
        for (int k = 0; k < 11; k++) // state ... cmajflt: fields 3 to 13
            fields >> skip;
        double user = 0, system = 0;
        fields >> user >> system;
        return (user + system) / double(sysconf(_SC_CLK_TCK));
    }
};

// The servers under test: started once for the whole program, on one database.
struct Servers {
    std::vector<std::unique_ptr<Server>> all;
    Servers()
    {
        const char *database = std::getenv("TESSARY_BENCH_DATABASE");
        const char *count = std::getenv("TESSARY_BENCH_SERVERS");
        for (int k = 0; k < std::max(1, count ? std::atoi(count) : 1); k++)
            all.push_back(std::make_unique<Server>(database ? database : ""));
    }
    long rss() const
    {
        long sum = 0;
        for (const auto &s : all)
            sum += s->rss();
        return sum;
    }
    double cpu() const
    {
        double sum = 0;
        for (const auto &s : all)
            sum += s->cpu();
        return sum;
    }
};

Servers &server()
{
    static Servers s;
    return s;
}

struct Outcome {
    long ok = 0, failed = 0;
    double cpu = 0;
    double wall = 0, p50 = 0, p99 = 0, max = 0;
    long peakrss = 0;
};

// Runs connections threads for the given time, each fetching urls(thread, n) one after another.
template <class Url>
Outcome load(Url url, const char *expected)
{
    using clock = std::chrono::steady_clock;
    std::vector<std::vector<double>> latencies(connections);
    std::atomic<long> ok{0}, failed{0};
    std::atomic<bool> stop{false};
    auto start = clock::now();
    double cpubefore = server().cpu();
    std::vector<std::thread> threads;
    for (int t = 0; t < connections; t++)
        threads.emplace_back([&, t] {
            for (long n = 0; !stop; n++) {
                std::string u = url(t, n);
                auto before = clock::now();
                uint32_t length = 0;
                char *body = httpfetch(u.c_str(), &length);
                latencies[t].push_back(std::chrono::duration<double, std::milli>(clock::now() - before).count());
                bool good = body && (!expected || std::strcmp(body, expected) == 0);
                (good ? ok : failed)++;
                std::free(body);
            }
        });
    Outcome o;
    while (clock::now() - start < std::chrono::duration<double>(seconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        o.peakrss = std::max(o.peakrss, server().rss());
    }
    stop = true;
    for (auto &t : threads)
        t.join();
    o.wall = std::chrono::duration<double>(clock::now() - start).count();
    o.cpu = server().cpu() - cpubefore;
    std::vector<double> all;
    for (auto &l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    if (!all.empty()) {
        o.p50 = all[all.size() / 2];
        o.p99 = all[std::min(all.size() - 1, all.size() * 99 / 100)];
        o.max = all.back();
    }
    o.ok = ok;
    o.failed = failed;
    return o;
}

void report(benchmark::State &state, const Outcome &o, long restrss)
{
    state.counters["per_second"] = double(o.ok) / o.wall;
    state.counters["failed"] = double(o.failed);
    state.counters["p50_ms"] = o.p50;
    state.counters["p99_ms"] = o.p99;
    state.counters["max_ms"] = o.max;
    state.counters["rss_rest_kB"] = double(restrss);
    // The server's CPU time per 1000 answered requests (of 2 cores shared with the load generator).
    state.counters["cpu_ms_per_1000"] = o.ok ? 1000 * 1000 * o.cpu / double(o.ok) : 0;
    state.counters["rss_load_kB"] = double(o.peakrss);
}

// The server connection t talks to.
std::string base(int t)
{
    return "http://127.0.0.1:" + std::to_string(server().all[size_t(t) % server().all.size()]->port);
}

void BM_DurableUploads(benchmark::State &state)
{
    long rest = server().rss();
    static std::atomic<uint32_t> serial{1};
    for (auto _ : state) {
        Outcome o = load(
            [](int t, long) {
                HighScoreEntry e{};
                std::snprintf(e.name, sizeof e.name, "load %d", t);
                e.score = serial++;
                e.smash = e.score / 2;
                e.time = 100.5f;
                std::snprintf(e.date, sizeof e.date, "2026-Dec-13 04:27");
                return uploadurl(e, (base(t) + "/games/tessary/hidden/uploadscore.php").c_str());
            },
            "Upload successful.");
        report(state, o, rest);
    }
}

void BM_LeaderboardPage(benchmark::State &state)
{
    long rest = server().rss();
    for (auto _ : state)
        report(state, load([](int t, long) { return base(t) + "/?period=all"; }, nullptr), rest);
}

void BM_LeaderboardJson(benchmark::State &state)
{
    long rest = server().rss();
    for (auto _ : state)
        report(state, load([](int t, long) { return base(t) + "/api/scores?period=week"; }, nullptr), rest);
}

BENCHMARK(BM_DurableUploads)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LeaderboardPage)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LeaderboardJson)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

// tessary-gallery on long logs: the real program run on a smash.log written by scripted games,
// timed from start to exit, with its CPU time and peak memory. Cases: a log of 1,000 smashes, the
// best 1,000 of a log four times as long (memory must not grow with the log), and all of the long log.
#include "rules/smashread.h"
#include "tests/game_script.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

int countsmashes(const fs::path &log)
{
    SmashReader reader;
    if (!opensmashlog(reader, log.c_str()))
        return 0;
    SmashRecord rec;
    std::string message;
    int n = 0;
    for (int status; (status = readsmash(reader, &rec, &message)) != 0;)
        n += status > 0 && issmash(rec);
    return n;
}

// A folder with a smash.log of at least the given number of smashes, made once per size.
fs::path logwith(int smashes)
{
    // The folders go when the program ends.
    static struct Made {
        std::map<int, fs::path> dirs;
        ~Made()
        {
            std::error_code ec;
            for (auto &[n, dir] : dirs)
                fs::remove_all(dir, ec);
        }
    } made;
    if (made.dirs.count(smashes))
        return made.dirs[smashes];
    char pattern[] = "/tmp/tessary_bench_gallery_XXXXXX";
    fs::path dir = mkdtemp(pattern);
    fs::path old = fs::current_path();
    fs::current_path(dir);
    for (uint32_t g = 0; countsmashes("smash.log") < smashes;)
        for (int i = 0; i < 8; i++, g++)
            gamescript::playgame(5000 + g, 3 * g + 1);
    fs::current_path(old);
    return made.dirs[smashes] = dir;
}

void Gallery(benchmark::State &state)
{
    int logged = (int)state.range(0), top = (int)state.range(1);
    fs::path dir = logwith(logged);
    int smashes = countsmashes(dir / "smash.log");
    std::string topflag = std::to_string(top > 0 ? top : smashes);
    for (auto _ : state) {
        fs::remove_all(dir / "gallery");
        auto start = std::chrono::steady_clock::now();
        pid_t child = fork();
        if (child == 0) {
            std::freopen("/dev/null", "w", stderr);
            execl(TESSARY_BUILD_DIR "/tessary-gallery", "tessary-gallery", "--top", topflag.c_str(), "--out",
                  (dir / "gallery").c_str(), (dir / "smash.log").c_str(), (char *)nullptr);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(child, &status, 0, &usage);
        auto end = std::chrono::steady_clock::now();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("tessary-gallery failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.counters["smashes_in_log"] = smashes;
        state.counters["drawn"] = top > 0 && top < smashes ? top : smashes;
        state.counters["cpu_s"] = (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                                  (double)usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
        state.counters["peak_MB"] = usage.ru_maxrss / 1024.0;
    }
}
BENCHMARK(Gallery)
    ->Args({1000, 1000})
    ->Args({4000, 1000})
    ->Args({4000, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace

// The server's log.
#include "server/log.h"

#include <cstdio>
#include <ctime>

void logline(const std::string &message)
{
    std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &t);
    // One write per line, so lines from several threads do not interleave.
    std::string line = std::string(stamp) + " tessary-server: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

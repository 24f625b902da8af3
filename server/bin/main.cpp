// tessary-server: receives the game's score uploads, keeps them in SQLite and serves the leaderboard.
// Also lists and deletes stored results, for moderation.
#include "server/log.h"
#include "server/page.h"
#include "server/service.h"
#include "server/store.h"

#include "scores/cipher.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char *const usage =
    "Usage: tessary-server [OPTION]...             serve uploads and the leaderboard\n"
    "       tessary-server list [OPTION]...        list stored results\n"
    "       tessary-server delete [OPTION]... ID... delete stored results by id\n"
    "       tessary-server backup [OPTION]... FILE  copy the database to FILE while it is in use\n"
    "\n"
    "Options:\n"
    "  --listen ADDR:PORT   address to serve on (default 127.0.0.1:8642; 0.0.0.0:8642 for everyone)\n"
    "  --database PATH      the SQLite database (default $XDG_DATA_HOME/tessary/scores.sqlite)\n"
    "  --upload-rate N      uploads, and replays, a minute allowed from one address (default 20;\n"
    "                       0 = no limit); an IPv6 /64 counts as one address\n"
    "  --request-timeout S  seconds a request may take to arrive and its answer to be taken (default 10)\n"
    "  --connections-per-address N  open connections from one address (default 16; 0 = no limit)\n"
    "  --max-connections N  open connections in all (default: the open-file limit less 64)\n"
    "  --trust-proxy ADDR   take the client's address from X-Forwarded-For on connections from ADDR\n"
    "  --verify-cpu S       CPU seconds a minute the replays of one address may use (default 30)\n"
    "  --threads N          threads serving connections (default two per core)\n"
    "  --period P           list: day, week or all (default all), best first\n"
    "  --name TEXT          list: the newest results whose name contains TEXT instead\n"
    "  --limit N            list: at most N results (default 100)\n"
    "  --help               show this help\n"
    "\n"
    "The upload key is TESSARY_UPLOAD_KEY, as in the game. The page is at http://ADDR:PORT/,\n"
    "/healthz answers 200 while the database can be used, /metrics gives figures for Prometheus.\n";

std::string defaultdatabase()
{
    const char *data = std::getenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    std::string dir = data && *data ? std::string(data) : std::string(home ? home : ".") + "/.local/share";
    return dir + "/tessary/scores.sqlite";
}

bool number(const char *text, int max, int *value)
{
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > max)
        return false;
    *value = int(v);
    return true;
}

int fail(const std::string &message)
{
    std::fprintf(stderr, "tessary-server: %s\n", message.c_str());
    return 2;
}

std::unique_ptr<ScoreStore> openstore(const std::string &path)
{
    std::error_code ignored;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ignored);
    std::string error;
    auto store = opensqlitestore(path, &error);
    if (!store)
        std::fprintf(stderr, "tessary-server: cannot open %s: %s\n", path.c_str(), error.c_str());
    return store;
}

void printrows(const std::vector<StoredScore> &rows, bool ranked)
{
    std::printf("%8s %5s  %-20s %10s %10s %8s  %-17s  %-19s  %s\n", "id", "rank", "name", "score", "smash", "time",
                "date", "received (UTC)", "verified");
    int rank = 0;
    for (const StoredScore &r : rows) {
        std::time_t t = std::time_t(r.received);
        std::tm u{};
        gmtime_r(&t, &u);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &u);
        ++rank;
        std::printf("%8lld %5s  %-20s %10u %10u %8s  %-17s  %-19s  %s\n", (long long)r.id,
                    ranked ? std::to_string(rank).c_str() : "-", r.record.name.c_str(), r.record.score,
                    r.record.smash, minutesseconds(r.record.time).c_str(), r.record.date.c_str(), when,
                    r.verified ? "yes" : "-");
    }
}

int serve(const ServerSettings &settings, const std::string &database)
{
    // SIGINT and SIGTERM are taken by sigwait below; every thread started from here inherits the mask.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    long files = raisefilelimit();

    auto store = openstore(database);
    if (!store)
        return 1;
    std::string error;
    ScoreServer *server = startserver(settings, store.get(), &error);
    if (!server) {
        logline(error);
        return 1;
    }
    logline("serving http://" + (settings.host.find(':') != std::string::npos ? "[" + settings.host + "]" : settings.host) +
            ":" + std::to_string(serverport(server)) + "/ from " + database);
    logline("limits: " + std::to_string(settings.requestseconds) + " s a request, " +
            std::to_string(settings.connectionsperaddress) + " connections an address, " +
            (settings.maxconnections > 0 ? std::to_string(settings.maxconnections) : std::to_string(files - 64)) +
            " in all, " + std::to_string(settings.uploadsperminute) + " uploads a minute an address" +
            (settings.trustproxy.empty() ? "" : ", client addresses from X-Forwarded-For of " + settings.trustproxy));
    int signal = 0;
    sigwait(&stop, &signal);
    logline(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    stopserver(server);
    store.reset();
    logline("stopped");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    ServerSettings settings;
    std::string database = defaultdatabase();
    std::string command, name, target;
    bool byname = false;
    Period period = Period::all;
    int limit = 100;
    std::vector<long long> ids;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--help" || a == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (a == "--listen" && more) {
            if (!parselisten(argv[++i], &settings.host, &settings.port))
                return fail("--listen wants ADDR:PORT, not " + std::string(argv[i]));
        } else if (a == "--database" && more) {
            database = argv[++i];
        } else if (a == "--threads" && more) {
            if (!number(argv[++i], 256, &settings.threads) || settings.threads < 1)
                return fail("--threads wants a number from 1 to 256");
        } else if (a == "--request-timeout" && more) {
            if (!number(argv[++i], 3600, &settings.requestseconds) || settings.requestseconds < 1)
                return fail("--request-timeout wants seconds from 1 to 3600");
        } else if (a == "--connections-per-address" && more) {
            if (!number(argv[++i], 1000000, &settings.connectionsperaddress))
                return fail("--connections-per-address wants a number");
        } else if (a == "--max-connections" && more) {
            if (!number(argv[++i], 10000000, &settings.maxconnections))
                return fail("--max-connections wants a number");
        } else if (a == "--trust-proxy" && more) {
            settings.trustproxy = argv[++i];
            if (clientkey(settings.trustproxy).empty())
                return fail("--trust-proxy wants an IPv4 or IPv6 address, not " + settings.trustproxy);
        } else if (a == "--verify-cpu" && more) {
            int seconds = 0;
            if (!number(argv[++i], 1000000, &seconds))
                return fail("--verify-cpu wants seconds");
            settings.verify.cpuperminute = seconds;
        } else if (a == "--upload-rate" && more) {
            if (!number(argv[++i], 1000000, &settings.uploadsperminute))
                return fail("--upload-rate wants a number");
        } else if (a == "--period" && more) {
            if (!parseperiod(argv[++i], &period))
                return fail("--period wants day, week or all");
        } else if (a == "--name" && more) {
            name = argv[++i];
            byname = true;
        } else if (a == "--limit" && more) {
            if (!number(argv[++i], 1000000, &limit))
                return fail("--limit wants a number");
        } else if (command.empty() && (a == "list" || a == "delete" || a == "backup") && i == 1) {
            command = a;
        } else if (command == "backup" && target.empty() && !a.empty() && a[0] != '-') {
            target = a;
        } else if (command == "delete" && !a.empty() && a.find_first_not_of("0123456789") == std::string::npos) {
            ids.push_back(std::atoll(a.c_str()));
        } else {
            std::fputs(usage, stderr);
            return fail("unknown argument " + a);
        }
    }
    if (command.empty()) {
        settings.key = uploadkey();
        return serve(settings, database);
    }
    if (!std::filesystem::exists(database))
        return fail("no database at " + database);
    if (command == "backup") {
        if (target.empty())
            return fail("backup wants the file to copy the database to");
        if (std::filesystem::exists(target))
            return fail(target + " exists already; the backup goes to a new file");
        std::string error;
        if (!backupsqlite(database, target, &error)) {
            std::error_code ignored;
            std::filesystem::remove(target, ignored);
            return fail("cannot back up " + database + " to " + target + ": " + error);
        }
        std::printf("copied %s to %s\n", database.c_str(), target.c_str());
        return 0;
    }
    auto store = openstore(database);
    if (!store)
        return 1;
    if (command == "list") {
        if (byname)
            printrows(store->find(name, limit), false);
        else
            printrows(store->top(periodstart(period, std::time(nullptr)), limit), true);
        return 0;
    }
    if (ids.empty())
        return fail("delete wants the ids of the results (see list)");
    int status = 0;
    for (long long id : ids) {
        if (store->remove(id)) {
            std::printf("deleted %lld\n", id);
        } else {
            std::fprintf(stderr, "tessary-server: no result %lld\n", id);
            status = 1;
        }
    }
    return status;
}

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
    "       tessary-server migrate --from DB --to DB copy every result and replay to another database\n"
    "\n"
    "Options:\n"
    "  --listen ADDR:PORT   address to serve on (default 127.0.0.1:8642; 0.0.0.0:8642 for everyone)\n"
    "  --database DB        a SQLite file (default $XDG_DATA_HOME/tessary/scores.sqlite), or a\n"
    "                       PostgreSQL database as postgresql://USER@HOST:PORT/NAME, which\n"
    "                       several servers may share\n"
    "  --threads N          connections served at once (default 64)\n"
    "  --upload-rate N      uploads a minute allowed from one address (default 20; 0 = no limit)\n"
    "  --period P           list: day, week or all (default all), best first\n"
    "  --name TEXT          list: the newest results whose name contains TEXT instead\n"
    "  --limit N            list: at most N results (default 100)\n"
    "  --help               show this help\n"
    "\n"
    "The upload key is TESSARY_UPLOAD_KEY, as in the game. The page is at http://ADDR:PORT/.\n";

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

// The database's name for messages: a connection URI without its password.
std::string shown(const std::string &database)
{
    if (!ispostgresuri(database))
        return database;
    size_t scheme = database.find("://") + 3;
    size_t at = database.find('@', scheme);
    size_t colon = database.find(':', scheme);
    if (at == std::string::npos || colon == std::string::npos || colon > at)
        return database;
    return database.substr(0, colon) + ":***" + database.substr(at);
}

std::unique_ptr<ScoreStore> openstore(const std::string &database)
{
    std::string error;
    std::unique_ptr<ScoreStore> store;
    if (ispostgresuri(database)) {
        store = openpostgresstore(database, &error);
    } else {
        std::error_code ignored;
        std::filesystem::path parent = std::filesystem::path(database).parent_path();
        if (!parent.empty())
            std::filesystem::create_directories(parent, ignored);
        store = opensqlitestore(database, &error);
    }
    if (!store)
        std::fprintf(stderr, "tessary-server: cannot open %s: %s\n", shown(database).c_str(), error.c_str());
    return store;
}

// Copies every result (with its id, verified mark and replay) from one store to another; what the
// target has already is left as it is, so running it again copies nothing twice.
int migrate(const std::string &from, const std::string &to)
{
    if (!ispostgresuri(from) && !std::filesystem::exists(from))
        return fail("no database at " + from);
    auto source = openstore(from);
    auto target = source ? openstore(to) : nullptr;
    if (!target)
        return 1;
    CopyCounts counts;
    std::string error;
    if (!copystore(source.get(), target.get(), &counts, &error))
        return fail(error);
    std::printf("copied %lld results (%lld with replays); %lld were there already\n", counts.copied, counts.replays,
                counts.present);
    return 0;
}

void printrows(const std::vector<StoredScore> &rows, bool ranked)
{
    std::printf("%8s %5s  %-20s %10s %10s %8s  %-17s  %s\n", "id", "rank", "name", "score", "smash", "time", "date",
                "received (UTC)");
    int rank = 0;
    for (const StoredScore &r : rows) {
        std::time_t t = std::time_t(r.received);
        std::tm u{};
        gmtime_r(&t, &u);
        char when[32];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &u);
        ++rank;
        std::printf("%8lld %5s  %-20s %10u %10u %8s  %-17s  %s\n", (long long)r.id,
                    ranked ? std::to_string(rank).c_str() : "-", r.record.name.c_str(), r.record.score,
                    r.record.smash, minutesseconds(r.record.time).c_str(), r.record.date.c_str(), when);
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
            ":" + std::to_string(serverport(server)) + "/ from " + shown(database));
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
    std::string command, name;
    bool byname = false;
    Period period = Period::all;
    int limit = 100;
    std::vector<long long> ids;
    std::string from, to;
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
            if (!number(argv[++i], 4096, &settings.threads) || settings.threads < 1)
                return fail("--threads wants a number from 1 to 4096");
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
        } else if (a == "--from" && more) {
            from = argv[++i];
        } else if (a == "--to" && more) {
            to = argv[++i];
        } else if (command.empty() && (a == "list" || a == "delete" || a == "migrate") && i == 1) {
            command = a;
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
    if (command == "migrate") {
        if (from.empty() || to.empty())
            return fail("migrate wants --from DB --to DB");
        return migrate(from, to);
    }
    if (!ispostgresuri(database) && !std::filesystem::exists(database))
        return fail("no database at " + database);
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

// tessary-server: receives the game's score uploads, keeps them in SQLite and serves the leaderboard.
// Also lists and deletes stored results, for moderation.
#include "server/log.h"
#include "server/page.h"
#include "server/service.h"
#include "server/store.h"
#include "server/playfiles.h"

#include "scores/cipher.h"
#include "util/datadir.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Written to standard output for --help, and to standard error just before an unknown argument is
// refused.
const char *const usage =
    "Usage: tessary-server [OPTION]...             serve uploads and the leaderboard\n"
    "       tessary-server list [OPTION]...        list stored results\n"
    "       tessary-server delete [OPTION]... ID... delete stored results by id\n"
    "       tessary-server backup [OPTION]... FILE  copy the database to FILE while it is in use\n"
    "       tessary-server migrate --from DB --to DB  copy every result and replay to another database\n"
    "       tessary-server verify [OPTION]...      check replays from the database, without HTTP\n"
    "\n"
    "Options:\n"
    "  --listen ADDR:PORT   address to serve on (default 127.0.0.1:8642; 0.0.0.0:8642 for everyone)\n"
    "  --database DB        a SQLite file (default $XDG_DATA_HOME/tessary/scores.sqlite), or a\n"
    "                       PostgreSQL database as postgresql://USER@HOST:PORT/NAME, which several\n"
    "                       servers and verify workers may share\n"
    "  --workers N          threads checking replays (default one per core; 0 = none here)\n"
    "  --lease S            seconds a worker holds a replay before another may take it over\n"
    "                       (default 300)\n"
    "  --upload-rate N      uploads, and replays, a minute allowed from one address (default 20;\n"
    "                       0 = no limit); an IPv6 /64 counts as one address\n"
    "  --request-timeout S  seconds a request may take to arrive and its answer to be taken (default 10)\n"
    "  --connections-per-address N  open connections from one address (default 16; 0 = no limit)\n"
    "  --max-connections N  open connections in all (default: the open-file limit less 64)\n"
    "  --trust-proxy ADDR   take the client's address from X-Forwarded-For on connections from ADDR\n"
    "  --verify-cpu S       CPU seconds a minute the replays of one address may use (default 30)\n"
    "  --threads N          threads serving connections (default two per core)\n"
    "  --web DIR            serve the browser version from DIR at /play (default: share/tessary/web\n"
    "                       of the installation, when it is there)\n"
    "  --period P           list: day, week or all (default all), best first\n"
    "  --name TEXT          list: the newest results whose name contains TEXT instead\n"
    "  --limit N            list: at most N results (default 100)\n"
    "  --help               show this help\n"
    "\n"
    "The upload key is TESSARY_UPLOAD_KEY, as in the game. The page is at http://ADDR:PORT/,\n"
    "/healthz answers 200 while the database can be used, /metrics gives figures for Prometheus.\n";

// In the per-user data folder, else in the current folder.
std::string defaultdatabase()
{
    std::string folder = userdatafolder();
    return folder.empty() ? "scores.sqlite" : folder + "/scores.sqlite";
}

// Takes only plain decimal text from 0 to max. Empty text, trailing characters ("12x"), negatives
// and anything above max are refused. A value too large for long comes back from strtol as its
// largest value, so it is refused as above max. *value is written only on success.
bool number(const char *text, int max, int *value)
{
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > max)
        return false;
    *value = int(v);
    return true;
}

// Returns 2, so that "return fail(...)" ends main with status 2 after the message. Where openstore
// fails, the code returns 1 instead.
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

// Chooses PostgreSQL or SQLite by the form of the name. On failure the store's error is printed
// with any password masked, and null is returned. Every caller then returns 1.
std::unique_ptr<ScoreStore> openstore(const std::string &database)
{
    std::string error;
    std::unique_ptr<ScoreStore> store;
    if (ispostgresuri(database)) {
        store = openpostgresstore(database, &error);
    } else {
        std::error_code ignored;
        // For a bare file name such as "scores.sqlite" the parent is empty, and no folder is made.
        // Otherwise missing folders are created and any error is ignored here, because the open
        // that follows reports the real problem.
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
    // A SQLite source is checked before opening, because openstore creates the folders of any path
    // it is given.
    if (!ispostgresuri(from) && !std::filesystem::exists(from))
        return fail("no database at " + from);
    auto source = openstore(from);
    // The target is opened only after the source has opened. A failure of either returns 1, and
    // openstore has already printed why.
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

// With ranked false (a name search, newest first) the rank column shows "-", because that order is
// not a ranking. The counter still advances on every row.
void printrows(const std::vector<StoredScore> &rows, bool ranked)
{
    std::printf("%8s %5s  %-20s %10s %10s %8s  %-17s  %-19s  %s\n", "id", "rank", "name", "score", "smash", "time",
                "date", "received (UTC)", "verified");
    int rank = 0;
    for (const StoredScore &r : rows) {
        // received holds Unix seconds, shown in UTC so the listing is the same whatever the
        // machine's time zone.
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

// SIGINT and SIGTERM, blocked in every thread (each started from here inherits the mask) and taken
// by sigwait.
sigset_t stopsignals()
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    // Without this, writing to a client that has hung up would raise SIGPIPE and end the whole
    // server. With it, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    return stop;
}

// Blocks the calling thread until SIGINT or SIGTERM arrives. This works only because stopsignals
// blocked both signals before any thread was started.
int waitforstop(const sigset_t &stop)
{
    int signal = 0;
    sigwait(&stop, &signal);
    logline(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
    return signal;
}

int serve(const ServerSettings &settings, const std::string &database)
{
    // Must come before startserver and before the store opens any threads, so that every thread
    // inherits the blocked mask.
    sigset_t stop = stopsignals();
    // The limit returned here is used only in the log line below, as the total connection cap when
    // --max-connections is 0.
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
            ":" + std::to_string(serverport(server)) + "/ from " + shown(database));
    logline("limits: " + std::to_string(settings.requestseconds) + " s a request, " +
            std::to_string(settings.connectionsperaddress) + " connections an address, " +
            (settings.maxconnections > 0 ? std::to_string(settings.maxconnections) : std::to_string(files - 64)) +
            " in all, " + std::to_string(settings.uploadsperminute) + " uploads a minute an address" +
            (settings.trustproxy.empty() ? "" : ", client addresses from X-Forwarded-For of " + settings.trustproxy));
    waitforstop(stop);
    // The server is stopped before the store is released, since the server was handed the store's
    // raw pointer.
    stopserver(server);
    store.reset();
    logline("stopped");
    return 0;
}

// Workers that check the replays queued in the database by the servers, without serving HTTP.
int verifyonly(const ServerSettings &settings, const std::string &database)
{
    sigset_t stop = stopsignals();
    auto store = openstore(database);
    if (!store)
        return 1;
    // A negative setting means one worker per hardware thread. hardware_concurrency may report 0,
    // hence the floor of 1. A setting of 0 is also raised to 1 below, because a verify-only
    // process with no workers would do nothing.
    int workers = settings.workers >= 0 ? settings.workers : int(std::max(1u, std::thread::hardware_concurrency()));
    {
        Verifier verifier(store.get(), std::max(1, workers), settings.verify);
        logline("checking replays from " + shown(database) + " with " + std::to_string(std::max(1, workers)) +
                " workers");
        waitforstop(stop);
    }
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
    std::string from, to;
    // Options may appear in any order and with any command; those that do not apply to the chosen
    // command are ignored. An option whose value is missing fails the "more" test and falls
    // through to the unknown-argument branch.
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
        } else if (a == "--workers" && more) {
            if (!number(argv[++i], 256, &settings.workers))
                return fail("--workers wants a number from 0 to 256");
        } else if (a == "--lease" && more) {
            // number accepts 0, so the lower bound of 1 is checked separately. The same holds for
            // --threads and --request-timeout below.
            if (!number(argv[++i], 86400, &settings.verify.lease) || settings.verify.lease < 1)
                return fail("--lease wants a number of seconds from 1 to 86400");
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
        } else if (a == "--web" && more) {
            settings.web = argv[++i];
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
        } else if (command.empty() && (a == "list" || a == "delete" || a == "backup" || a == "migrate" || a == "verify") && i == 1) {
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
    // Without a command the server runs. The upload key and the installed web folder are looked up
    // only on this path, and the web folder only when --web was not given.
    if (command.empty()) {
        settings.key = uploadkey();
        if (settings.web.empty())
            settings.web = installedwebfolder();
        return serve(settings, database);
    }
    if (command == "verify")
        return verifyonly(settings, database);
    // migrate uses --from and --to only; --database is ignored.
    if (command == "migrate") {
        if (from.empty() || to.empty())
            return fail("migrate wants --from DB --to DB");
        return migrate(from, to);
    }
    // Checked before openstore, which would otherwise create the folders of a mistyped path for
    // list, delete or backup.
    if (!ispostgresuri(database) && !std::filesystem::exists(database))
        return fail("no database at " + database);
    if (command == "backup") {
        if (target.empty())
            return fail("backup wants the file to copy the database to");
        if (ispostgresuri(database))
            return fail("a PostgreSQL database is backed up with its own tools (pg_dump)");
        // The target must not exist, so removing it after a failed backup deletes only what this
        // backup wrote.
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
    // --name switches to find, the newest matching results, unranked. Otherwise top gives the best
    // results since the period's start.
    if (command == "list") {
        if (byname)
            printrows(store->find(name, limit), false);
        else
            printrows(store->top(periodstart(period, std::time(nullptr)), limit), true);
        return 0;
    }
    if (ids.empty())
        return fail("delete wants the ids of the results (see list)");
    // Each id is tried in turn, even after one is missing. The exit status is 1 if any id found no
    // result, though the others are still deleted.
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

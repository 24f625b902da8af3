// The score server's HTTP side on cpp-httplib. The game writes the absolute URL in its request line
// ("GET http://host:port/games/..."), so every route also matches with a scheme and host before it.
#include "server/service.h"

#include "server/committer.h"
#include "server/headguard.h"
#include "server/log.h"
#include "server/page.h"
#include "server/ratelimit.h"
#include "server/upload.h"
#include "server/verify.h"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace {

const char *const successbody = "Upload successful.";
const char *const refusedbody = "Upload refused.";
const char *const absolute = "(?:[A-Za-z][A-Za-z0-9+.-]*://[^/]*)?";
constexpr int pagelimit = 100;
// How long a rendered page may be served without looking at the database again (so that deletions
// made by another process show up).
constexpr auto cachelife = std::chrono::seconds(5);

struct CachedBody {
    uint64_t generation;
    int64_t since;
    std::chrono::steady_clock::time_point built;
    std::shared_ptr<const std::string> body;
};

} // namespace

struct ScoreServer {
    ScoreServer(const ServerSettings &s, ScoreStore *st)
        : settings(s), store(st), committer(st), limit(s.uploadsperminute), replaylimit(s.uploadsperminute),
          verifier(std::make_unique<Verifier>(st, int(std::thread::hardware_concurrency())))
    {
    }

    // Goes up with every stored upload and every verified result, and with every change another server
    // on the same database announces.
    uint64_t generation() { return committer.generation() + verifier->verified() + store->changes(); }

    // The body under key, rebuilt when uploads have been stored since, the period has moved on or it
    // is older than cachelife.
    template <class Build>
    std::shared_ptr<const std::string> cached(const std::string &key, int64_t since, Build build)
    {
        auto fresh = [&](const CachedBody &c) {
            return c.generation == generation() && c.since == since &&
                   std::chrono::steady_clock::now() - c.built < cachelife;
        };
        {
            std::lock_guard<std::mutex> lock(cachelock);
            auto it = cache.find(key);
            if (it != cache.end() && fresh(it->second))
                return it->second.body;
        }
        std::lock_guard<std::mutex> building(buildlock);
        {
            std::lock_guard<std::mutex> lock(cachelock);
            auto it = cache.find(key);
            if (it != cache.end() && fresh(it->second))
                return it->second.body;
        }
        uint64_t generation = this->generation();
        auto body = std::make_shared<const std::string>(build());
        std::lock_guard<std::mutex> lock(cachelock);
        cache[key] = CachedBody{generation, since, std::chrono::steady_clock::now(), body};
        return body;
    }

    ServerSettings settings;
    ScoreStore *store;
    std::unique_ptr<DecipherTable> inverse = std::make_unique<DecipherTable>();
    Committer committer;
    RateLimit limit;
    RateLimit replaylimit;
    std::unique_ptr<Verifier> verifier;
    std::mutex cachelock, buildlock;
    std::map<std::string, CachedBody> cache;
    httplib::Server http;
    std::thread listener;
    int port = 0;
    int listenfd = -1;
    std::atomic<bool> ended{false};
};

namespace {

void upload(ScoreServer *s, const httplib::Request &req, httplib::Response &res)
{
    auto refuse = [&](int status, const std::string &why) {
        res.status = status;
        res.set_content(refusedbody, "text/plain");
        if (!why.empty())
            logline("upload refused: " + why);
    };
    // Not logged: a flood from one address would otherwise become a flood of log lines.
    if (!s->limit.allow(req.remote_addr))
        return refuse(429, "");
    size_t q = req.target.find('?');
    ScoreRecord record;
    std::string why = parseupload(q == std::string::npos ? "" : req.target.substr(q + 1), *s->inverse, &record);
    if (!why.empty())
        return refuse(400, why);
    if (!s->committer.submit(record)) {
        res.status = 503;
        res.set_content(refusedbody, "text/plain");
        return;
    }
    res.set_content(successbody, "text/plain");
}

// A replay sent after an upload: queued for a worker to play it again, answered at once. Refused
// outright when it comes too often, its claim is not a result, or the queue is full.
void replayupload(ScoreServer *s, const httplib::Request &req, httplib::Response &res)
{
    auto answer = [&](int status, const char *text) {
        res.status = status;
        res.set_content(text, "text/plain");
    };
    if (!s->replaylimit.allow(req.remote_addr))
        return answer(429, "Replay refused.\n");
    ScoreRecord claimed;
    std::string why = parsereplayquery(req.params, &claimed);
    if (!why.empty()) {
        logline("replay refused: " + why);
        return answer(400, "Replay refused.\n");
    }
    if (req.body.empty() || req.body.size() > replaymaxbody)
        return answer(413, "Replay refused.\n");
    if (!s->verifier->submit(claimed, req.body, int64_t(std::time(nullptr))))
        return answer(503, "Replay refused: busy.\n");
    answer(202, "Replay queued.\n");
}

// The replay kept with a verified result, as a file to download.
void replaydownload(ScoreServer *s, const httplib::Request &req, httplib::Response &res)
{
    const std::string digits = req.matches[1];
    std::string data = digits.size() <= 18 ? s->store->replay(std::stoll(digits)) : std::string();
    if (data.empty()) {
        res.status = 404;
        res.set_content("No replay.\n", "text/plain");
        return;
    }
    res.set_header("Content-Disposition", "attachment; filename=\"tessary-" + digits + ".replay\"");
    res.set_content(data, "application/octet-stream");
}

// The period and limit of a leaderboard request; false (with a 400 answer) when they are not valid.
bool readquery(const httplib::Request &req, httplib::Response &res, Period *period, int *limit)
{
    *period = Period::all;
    *limit = pagelimit;
    if (req.has_param("period") && !parseperiod(req.get_param_value("period"), period)) {
        res.status = 400;
        res.set_content("period must be day, week or all\n", "text/plain");
        return false;
    }
    if (req.has_param("limit")) {
        const std::string &text = req.get_param_value("limit");
        if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
            res.status = 400;
            res.set_content("limit must be a number\n", "text/plain");
            return false;
        }
        *limit = std::min(std::stoi(text), pagelimit);
    }
    return true;
}

void leaderboard(ScoreServer *s, const httplib::Request &req, httplib::Response &res, bool json)
{
    Period period;
    int limit;
    if (!readquery(req, res, &period, &limit))
        return;
    bool verifiedonly = req.has_param("verified") && req.get_param_value("verified") == "1";
    std::time_t now = std::time(nullptr);
    int64_t since = periodstart(period, now);
    std::string key = std::string(json ? "json " : "page ") + periodname(period) + " " + std::to_string(limit) +
                      (verifiedonly ? " verified" : "");
    auto body = s->cached(key, since, [&] {
        auto rows = verifiedonly ? s->store->topverified(since, limit) : s->store->top(since, limit);
        return json ? renderjson(period, since, rows) : renderpage(period, rows, now, verifiedonly);
    });
    res.set_header("Cache-Control", "no-cache");
    res.set_content(*body, json ? "application/json" : "text/html; charset=utf-8");
}

// The plain-text body of an error the library answers by itself.
std::string statustext(int status)
{
    static const std::map<int, const char *> names = {
        {400, "Bad Request"}, {404, "Not Found"},  {405, "Method Not Allowed"}, {413, "Payload Too Large"},
        {414, "URI Too Long"}, {416, "Range Not Satisfiable"}, {500, "Internal Server Error"}};
    auto it = names.find(status);
    return std::to_string(status) + " " + (it == names.end() ? "Error" : it->second) + "\n";
}

} // namespace

bool parselisten(const std::string &text, std::string *host, int *port)
{
    size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() || text.size() - colon > 6)
        return false;
    std::string h = text.substr(0, colon), p = text.substr(colon + 1);
    if (p.find_first_not_of("0123456789") != std::string::npos || std::stoi(p) > 65535)
        return false;
    if (h.front() == '[') {
        if (h.size() < 3 || h.back() != ']')
            return false;
        h = h.substr(1, h.size() - 2);
    } else if (h.find(':') != std::string::npos) {
        return false;
    }
    *host = h;
    *port = std::stoi(p);
    return true;
}

ScoreServer *startserver(const ServerSettings &settings, ScoreStore *store, std::string *error)
{
    auto s = std::make_unique<ScoreServer>(settings, store);
    auto table = std::make_unique<CipherTable>();
    makecipher(settings.key.empty() ? defaultuploadkey : settings.key.c_str(), table.get());
    makedecipher(*table, s->inverse.get());

    httplib::Server &http = s->http;
    int threads = std::max(1, settings.threads);
    // One request per connection, each through the head guard (the game sends one and closes).
    http.new_task_queue = [threads] { return guardedpool(size_t(threads)).release(); };
    http.set_keep_alive_max_count(1);
    http.set_read_timeout(5);
    http.set_write_timeout(5);
    http.set_payload_max_length(replaymaxbody); // only replays have bodies
    ScoreServer *raw = s.get();
    http.set_socket_options([raw](int fd) {
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        raw->listenfd = fd;
    });
    http.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        if (res.body.empty())
            res.set_content(statustext(res.status), "text/plain");
    });
    http.Get(std::string(absolute) + "/games/tessary/hidden/uploadscore\\.php",
             [raw](const httplib::Request &req, httplib::Response &res) { upload(raw, req, res); });
    http.Get(std::string(absolute) + "/",
             [raw](const httplib::Request &req, httplib::Response &res) { leaderboard(raw, req, res, false); });
    http.Get(std::string(absolute) + "/api/scores",
             [raw](const httplib::Request &req, httplib::Response &res) { leaderboard(raw, req, res, true); });
    http.Post(std::string(absolute) + "/api/replays",
              [raw](const httplib::Request &req, httplib::Response &res) { replayupload(raw, req, res); });
    http.Get(std::string(absolute) + "/api/replays/([0-9]+)",
             [raw](const httplib::Request &req, httplib::Response &res) { replaydownload(raw, req, res); });
    http.Get(std::string(absolute) + "/healthz", [raw](const httplib::Request &, httplib::Response &res) {
        std::string why;
        if (raw->store->healthy(&why))
            return res.set_content("ok\n", "text/plain");
        res.status = 503;
        res.set_content("database unavailable: " + why + "\n", "text/plain");
    });

    if (settings.port == 0) {
        s->port = http.bind_to_any_port(settings.host);
    } else {
        s->port = http.bind_to_port(settings.host, settings.port) ? settings.port : -1;
    }
    if (s->port <= 0) {
        *error = "cannot listen on " + settings.host + ":" + std::to_string(settings.port);
        return nullptr;
    }
    // The library listens with a short backlog; many players connecting at once need a longer one.
    if (s->listenfd >= 0)
        listen(s->listenfd, SOMAXCONN);
    s->listener = std::thread([raw] {
        raw->http.listen_after_bind();
        raw->ended = true;
    });
    // stop() only reaches a server that is running, so do not return before it is.
    while (!http.is_running() && !s->ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return s.release();
}

int serverport(const ScoreServer *server)
{
    return server->port;
}

void serveridle(ScoreServer *server)
{
    server->verifier->idle();
}

void stopserver(ScoreServer *server)
{
    server->http.stop();
    server->listener.join();
    delete server;
}

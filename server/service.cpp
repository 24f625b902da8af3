// The score server's HTTP side on libmicrohttpd: a few threads each serving many connections from an
// epoll loop. The game writes the absolute URL in its request line ("GET http://host:port/games/..."),
// so every route also matches with a scheme and host before it. Every connection serves one request.
//
// What one client can take is bounded: the head (8 KB, the connection's memory), the time for the
// head and body to arrive and the answer to be taken (a sweep closes late connections), connections
// from one address and in all, an upload's query and a replay's body (checked against Content-Length
// before any of it is read), and the rate of uploads and replays (checked as soon as the head is
// read). An upload waits for its commit with its connection suspended, so it holds no thread.
#include "server/service.h"

#include "server/committer.h"
#include "server/log.h"
#include "server/page.h"
#include "server/ratelimit.h"
#include "server/upload.h"
#include "server/verify.h"
#include "server/playfiles.h"
#include "util/escape.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;

const char *const successbody = "Upload successful.";
const char *const refusedbody = "Upload refused.";
const char *const uploadpath = "/games/tessary/hidden/uploadscore.php";
constexpr int pagelimit = 100;
// How long a rendered page may be served without looking at the database again (so that deletions
// made by another process show up).
constexpr auto cachelife = std::chrono::seconds(5);
// A connection's memory holds its request head, what parsing it takes and the answer's head; a head
// that does not fit is refused by the library, one that fits but is larger than headmaxbytes by us.
constexpr size_t headmaxbytes = 8192;
constexpr size_t connectionmemory = 32768;

// Sent with every answer: the page loads nothing from elsewhere, runs no script and is never framed.
const char *const contentpolicy = "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; "
                                  "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";
// The browser build's pages: their own script, style and WebAssembly, and requests to this server
// (the upload, the replays); nothing from elsewhere, nothing inline, no eval but WebAssembly's.
const char *const playpolicy = "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
                               "connect-src 'self'; img-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
                               "form-action 'none'";

struct CachedBody {
    uint64_t generation;
    int64_t since;
    Clock::time_point built;
    std::shared_ptr<const std::string> body;
};

// Where a connection is: reading the request, waiting for the database (not the client's time),
// sending the answer, or cut off by the sweep.
enum Phase { receiving, waiting, sending, cutoff };

// One connection, from its accept to its close.
struct Connection {
    int fd = -1;
    std::string key;      // the peer's address for the connection limit
    std::string peer;     // the peer's full address
    std::atomic<int> phase{receiving};
    std::atomic<int64_t> since; // when the phase began, in Clock ticks
};

// An upload waiting for its commit.
struct Wait {
    MHD_Connection *connection;
    bool done = false, ok = false, gone = false; // under ScoreServer::waitlock
};

enum Route { rupload, rpage, rscores, rreplaypost, rreplayget, rhealthz, rmetrics, rplay, rwatch, rother, routes };
const char *const routenames[routes] = {"upload", "page", "scores", "replay_upload", "replay_download",
                                        "healthz", "metrics", "play", "watch", "other"};

// One request, made when its request line arrives.
struct Request {
    std::string uri;
    Connection *connection = nullptr;
    bool started = false;
    bool answered = false;
    Route route = rother;
    std::string client;
    ScoreRecord claimed;
    std::string body;
    size_t length = 0;
    std::shared_ptr<Wait> wait;
};

int64_t ticks()
{
    return Clock::now().time_since_epoch().count();
}

std::string fulladdress(const sockaddr *a)
{
    char text[INET6_ADDRSTRLEN] = "?";
    if (a && a->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(a)->sin_addr, text, sizeof text);
    } else if (a && a->sa_family == AF_INET6) {
        const in6_addr &v6 = reinterpret_cast<const sockaddr_in6 *>(a)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&v6))
            inet_ntop(AF_INET, v6.s6_addr + 12, text, sizeof text);
        else
            inet_ntop(AF_INET6, &v6, text, sizeof text);
    }
    return text;
}

// Percent escapes and '+' decoded, as a form's fields are.
std::string urldecode(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexdigit(s[i + 1]) >= 0 && hexdigit(s[i + 2]) >= 0) {
            out += char(hexdigit(s[i + 1]) << 4 | hexdigit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::multimap<std::string, std::string> queryfields(const std::string &query)
{
    std::multimap<std::string, std::string> fields;
    size_t at = 0;
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        std::string pair = query.substr(at, end - at);
        size_t eq = pair.find('=');
        std::string key = pair.substr(0, eq);
        if (!key.empty())
            fields.emplace(urldecode(key), eq == std::string::npos ? std::string() : urldecode(pair.substr(eq + 1)));
        at = end + 1;
    }
    return fields;
}

const std::string *field(const std::multimap<std::string, std::string> &fields, const char *name)
{
    auto it = fields.find(name);
    return it == fields.end() ? nullptr : &it->second;
}

// The plain-text body of an error answered without a route.
std::string statustext(int status)
{
    static const std::map<int, const char *> names = {
        {400, "Bad Request"}, {404, "Not Found"}, {405, "Method Not Allowed"}, {408, "Request Timeout"},
        {413, "Payload Too Large"}, {414, "URI Too Long"}, {431, "Request Header Fields Too Large"}, {500, "Internal Server Error"}};
    auto it = names.find(status);
    return std::to_string(status) + " " + (it == names.end() ? "Error" : it->second) + "\n";
}

// Counters for /metrics and for the minute's log line of refusals.
struct Figures {
    std::mutex lock;
    std::map<std::pair<int, int>, uint64_t> requests; // (route, status) -> answers
    std::atomic<uint64_t> acknowledged{0}, uploadrate{0}, uploadbad{0}, uploadstore{0};
    std::atomic<uint64_t> replayrate{0}, replaybad{0}, replaybig{0}, replaybusy{0};
    std::atomic<uint64_t> timedout{0}, addressfull{0};
    std::atomic<int64_t> open{0};
};

} // namespace

struct ScoreServer {
    ScoreServer(const ServerSettings &s, ScoreStore *st)
        : settings(s), store(st), committer(st), limit(s.uploadsperminute), replaylimit(s.uploadsperminute),
          verifier(std::make_unique<Verifier>(
              st, s.workers >= 0 ? s.workers : int(std::max(1u, std::thread::hardware_concurrency())), s.verify))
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
            return c.generation == generation() && c.since == since && Clock::now() - c.built < cachelife;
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
        cache[key] = CachedBody{generation, since, Clock::now(), body};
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
    Figures figures;
    std::string proxy; // the trusted proxy's address, as fulladdress writes it
    std::unique_ptr<WebFolder> web; // the browser build, when one is served

    MHD_Daemon *daemon = nullptr;
    int listenfd = -1;
    int port = 0;
    std::atomic<int> commits{0}; // uploads waiting for their commit, answered or not

    std::mutex waitlock;
    bool resumable = true; // under waitlock: false once the daemon is being stopped

    // The open connections, for the sweep and the per-address count.
    std::mutex connlock;
    std::set<Connection *> connections;
    std::unordered_map<std::string, int> peraddress;

    std::mutex sweeplock;
    std::condition_variable sweepwake;
    bool stopping = false;
    std::thread sweeper;
    std::string healthwhy; // the last health problem logged, so that it is logged once
};

namespace {

Connection *connectionof(MHD_Connection *c)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Connection *>(info->socket_context) : nullptr;
}

void addheaders(MHD_Response *response, const char *type, const char *policy = contentpolicy)
{
    MHD_add_response_header(response, "Content-Type", type);
    MHD_add_response_header(response, "Connection", "close");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(response, "Content-Security-Policy", policy);
    MHD_add_response_header(response, "X-Frame-Options", "DENY");
}

// Moves the connection from one phase to another unless the sweep has cut it off meanwhile.
bool enter(Request *r, Phase to)
{
    if (!r->connection)
        return true;
    int from = r->connection->phase;
    while (from != cutoff)
        if (r->connection->phase.compare_exchange_weak(from, to)) {
            r->connection->since = ticks();
            return true;
        }
    return false;
}

MHD_Result answer(ScoreServer *s, MHD_Connection *c, Request *r, int status, const std::string &body,
                  const char *type = "text/plain",
                  const std::vector<std::pair<const char *, std::string>> &headers = {},
                  const char *policy = contentpolicy)
{
    r->answered = true;
    if (!enter(r, sending))
        return MHD_NO; // answered 408 by the sweep already
    MHD_Response *response =
        MHD_create_response_from_buffer(body.size(), const_cast<char *>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    addheaders(response, type, policy);
    for (const auto &[name, value] : headers)
        MHD_add_response_header(response, name, value.c_str());
    MHD_Result queued = MHD_queue_response(c, unsigned(status), response);
    MHD_destroy_response(response);
    std::lock_guard<std::mutex> lock(s->figures.lock);
    s->figures.requests[{r->route, status}]++;
    return queued;
}

// The address the request counts as: the peer's, or behind the trusted proxy the last address of
// X-Forwarded-For (the one the proxy itself added).
std::string clientof(ScoreServer *s, MHD_Connection *c, Request *r)
{
    if (!r->connection)
        return "?";
    if (s->proxy.empty() || r->connection->peer != s->proxy)
        return r->connection->key;
    const char *forwarded = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "X-Forwarded-For");
    if (!forwarded)
        return r->connection->key;
    std::string list = forwarded;
    size_t comma = list.rfind(',');
    std::string last = comma == std::string::npos ? list : list.substr(comma + 1);
    last.erase(0, last.find_first_not_of(" \t"));
    last.erase(last.find_last_not_of(" \t") + 1);
    std::string key = clientkey(last);
    return key.empty() ? r->connection->key : key;
}

MHD_Result upload(ScoreServer *s, MHD_Connection *c, Request *r, const std::string &query)
{
    // Not logged one by one: a flood from one address would otherwise become a flood of log lines.
    if (!s->limit.allow(r->client)) {
        s->figures.uploadrate++;
        return answer(s, c, r, 429, refusedbody);
    }
    ScoreRecord record;
    std::string why = parseupload(query, *s->inverse, &record);
    if (!why.empty()) {
        s->figures.uploadbad++;
        logline("upload refused: " + why);
        return answer(s, c, r, 400, refusedbody);
    }
    // Answered once the commit is durable; the connection waits suspended, holding no thread.
    if (!enter(r, waiting))
        return MHD_NO;
    r->wait = std::make_shared<Wait>();
    r->wait->connection = c;
    s->commits++;
    MHD_suspend_connection(c);
    s->committer.submit(record, [s, wait = r->wait](bool ok) {
        std::lock_guard<std::mutex> lock(s->waitlock);
        wait->done = true;
        wait->ok = ok;
        if (!wait->gone && s->resumable)
            MHD_resume_connection(wait->connection);
    });
    return MHD_YES;
}

MHD_Result uploaddone(ScoreServer *s, MHD_Connection *c, Request *r)
{
    bool ok;
    {
        std::lock_guard<std::mutex> lock(s->waitlock);
        ok = r->wait->done && r->wait->ok;
    }
    (ok ? s->figures.acknowledged : s->figures.uploadstore)++;
    return ok ? answer(s, c, r, 200, successbody) : answer(s, c, r, 503, refusedbody);
}

// The head of a replay sent after an upload: refused at once when it comes too often, its claim is
// not a result, or its body is missing or too large; otherwise its body is read.
MHD_Result replayhead(ScoreServer *s, MHD_Connection *c, Request *r, const std::string &query)
{
    if (!s->replaylimit.allow(r->client)) {
        s->figures.replayrate++;
        return answer(s, c, r, 429, "Replay refused.\n");
    }
    std::string why = parsereplayquery(queryfields(query), &r->claimed);
    if (!why.empty()) {
        s->figures.replaybad++;
        logline("replay refused: " + why);
        return answer(s, c, r, 400, "Replay refused.\n");
    }
    const char *length = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    std::string text = length ? length : "";
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(text) == 0 || std::stoul(text) > replaymaxbody) {
        s->figures.replaybig++;
        return answer(s, c, r, 413, "Replay refused.\n");
    }
    // The body grows as it comes, so that a megabyte announced and never sent costs nothing.
    r->length = std::stoul(text);
    return MHD_YES;
}

// A replay's whole body: queued for a worker to play it again, answered at once.
MHD_Result replaybody(ScoreServer *s, MHD_Connection *c, Request *r)
{
    if (r->body.size() != r->length) {
        s->figures.replaybig++;
        return answer(s, c, r, 413, "Replay refused.\n");
    }
    switch (s->verifier->submit(r->claimed, std::move(r->body), int64_t(std::time(nullptr)), r->client)) {
    case Verifier::queued:
        return answer(s, c, r, 202, "Replay queued.\n");
    case Verifier::full:
    case Verifier::failed:
        s->figures.replaybusy++;
        return answer(s, c, r, 503, "Replay refused: busy.\n");
    case Verifier::addressfull:
    case Verifier::overbudget:
        break;
    }
    s->figures.replayrate++;
    return answer(s, c, r, 429, "Replay refused.\n");
}

// The replay kept with a verified result, as a file to download.
MHD_Result replaydownload(ScoreServer *s, MHD_Connection *c, Request *r, const std::string &digits)
{
    std::string data = digits.size() <= 18 ? s->store->replay(std::stoll(digits)) : std::string();
    if (data.empty())
        return answer(s, c, r, 404, "No replay.\n");
    return answer(s, c, r, 200, data, "application/octet-stream",
                  {{"Content-Disposition", "attachment; filename=\"tessary-" + digits + ".replay\""}});
}

// The period and limit of a leaderboard request; false (with a 400 answer) when they are not valid.
bool readquery(const std::multimap<std::string, std::string> &fields, std::string *error, Period *period, int *limit)
{
    *period = Period::all;
    *limit = pagelimit;
    if (const std::string *p = field(fields, "period"); p && !parseperiod(*p, period)) {
        *error = "period must be day, week or all\n";
        return false;
    }
    if (const std::string *text = field(fields, "limit")) {
        if (text->empty() || text->size() > 9 || text->find_first_not_of("0123456789") != std::string::npos) {
            *error = "limit must be a number\n";
            return false;
        }
        *limit = std::min(std::stoi(*text), pagelimit);
    }
    return true;
}

MHD_Result leaderboard(ScoreServer *s, MHD_Connection *c, Request *r, const std::string &query, bool json)
{
    auto fields = queryfields(query);
    Period period;
    int limit;
    std::string error;
    if (!readquery(fields, &error, &period, &limit))
        return answer(s, c, r, 400, error);
    const std::string *v = field(fields, "verified");
    bool verifiedonly = v && *v == "1";
    std::time_t now = std::time(nullptr);
    int64_t since = periodstart(period, now);
    std::string key = std::string(json ? "json " : "page ") + periodname(period) + " " + std::to_string(limit) +
                      (verifiedonly ? " verified" : "");
    auto body = s->cached(key, since, [&] {
        auto rows = verifiedonly ? s->store->topverified(since, limit) : s->store->top(since, limit);
        if (json)
            return renderjson(period, since, rows);
        // The bars are scaled to the best verified result, so one absurd unverified row cannot flatten
        // the others.
        auto best = s->store->topverified(since, 1);
        return renderpage(period, rows, now, verifiedonly, best.empty() ? nullptr : &best[0].record, s->web != nullptr);
    });
    return answer(s, c, r, 200, *body, json ? "application/json" : "text/html; charset=utf-8",
                  {{"Cache-Control", "no-cache"}});
}

// A file of the browser build, or the page, as the request takes it: gzipped when the browser
// accepts that, 304 when it holds these very bytes already. Files named with their hash are kept for
// good; the page is asked for again each time.
MHD_Result webanswer(ScoreServer *s, MHD_Connection *c, Request *r, const std::string &body, const std::string *gzip,
                     const char *type, const std::string &hash, bool forgood)
{
    std::vector<std::pair<const char *, std::string>> headers = {
        {"Cache-Control", forgood ? "public, max-age=31536000, immutable" : "no-cache"},
        {"ETag", "\"" + hash + "\""},
        {"Vary", "Accept-Encoding"}};
    const char *held = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "If-None-Match");
    if (held && std::string(held).find("\"" + hash + "\"") != std::string::npos)
        return answer(s, c, r, 304, "", type, headers, playpolicy);
    bool zipped = gzip && !gzip->empty() &&
                  acceptsgzip(MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Accept-Encoding"));
    if (zipped)
        headers.push_back({"Content-Encoding", "gzip"});
    return answer(s, c, r, 200, zipped ? *gzip : body, type, headers, playpolicy);
}

MHD_Result play(ScoreServer *s, MHD_Connection *c, Request *r, const std::string &target, const std::string &query)
{
    if (!s->web)
        return answer(s, c, r, 404, "The browser version of Tessary is not served here.\n");
    if (target == "/play" || target == "/play/") {
        const std::string &page = s->web->page;
        return webanswer(s, c, r, page, nullptr, "text/html; charset=utf-8", webhash(page), false);
    }
    auto it = s->web->files.find(target.substr(6));
    if (it == s->web->files.end())
        return answer(s, c, r, 404, statustext(404));
    const WebFile &f = it->second;
    return webanswer(s, c, r, f.body, &f.gzip, f.type.c_str(), f.hash, query == "v=" + f.hash);
}

// The page that watches a verified game: the browser build, with the row's name, score and date.
MHD_Result watch(ScoreServer *s, MHD_Connection *c, Request *r, const std::string &digits)
{
    if (!s->web)
        return answer(s, c, r, 404, "The browser version of Tessary is not served here.\n");
    int64_t id = digits.size() <= 18 ? std::stoll(digits) : -1;
    std::vector<StoredScore> found = id > 0 ? s->store->after(id - 1, 1) : std::vector<StoredScore>();
    if (found.empty() || found[0].id != id || !found[0].verified)
        return answer(s, c, r, 404, "No verified game " + digits + ".\n");
    const ScoreRecord &g = found[0].record;
    std::string name = g.name.empty() ? "anonymous" : g.name;
    std::string row = "<div id=\"row\" data-score=\"" + std::to_string(g.score) + "\" data-smash=\"" +
                      std::to_string(g.smash) + "\" data-date=\"" + htmlescape(g.date) + "\"><b>" + htmlescape(name) +
                      "</b> &middot; score <b id=\"rowscore\">" + std::to_string(g.score) + "</b> &middot; " +
                      htmlescape(g.date) + " &middot; <a href=\"/api/replays/" + digits + "\">download the replay</a></div>";
    std::string page = webpage(*s->web, row);
    return webanswer(s, c, r, page, nullptr, "text/html; charset=utf-8", webhash(page), false);
}

MHD_Result healthz(ScoreServer *s, MHD_Connection *c, Request *r)
{
    std::string why = s->store->health();
    {
        std::lock_guard<std::mutex> lock(s->cachelock);
        if (!why.empty() && why != s->healthwhy)
            logline("unhealthy: " + why);
        s->healthwhy = why;
    }
    return why.empty() ? answer(s, c, r, 200, "ok\n") : answer(s, c, r, 503, "database unavailable\n");
}

MHD_Result metrics(ScoreServer *s, MHD_Connection *c, Request *r)
{
    Figures &f = s->figures;
    std::string out;
    auto metric = [&](const char *name, const char *type, const char *help) {
        out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    };
    auto line = [&](const std::string &name, const std::string &labels, double value) {
        char number[64];
        std::snprintf(number, sizeof number, "%.17g", value);
        out += name + (labels.empty() ? "" : "{" + labels + "}") + " " + number + "\n";
    };
    metric("tessary_http_requests_total", "counter", "Requests answered, by route and status.");
    {
        std::lock_guard<std::mutex> lock(f.lock);
        for (const auto &[k, n] : f.requests)
            line("tessary_http_requests_total",
                 std::string("route=\"") + routenames[k.first] + "\",status=\"" + std::to_string(k.second) + "\"", double(n));
    }
    metric("tessary_uploads_total", "counter", "Uploads acknowledged, and refused by reason.");
    line("tessary_uploads_total", "outcome=\"acknowledged\"", double(f.acknowledged));
    line("tessary_uploads_total", "outcome=\"refused\",reason=\"rate\"", double(f.uploadrate));
    line("tessary_uploads_total", "outcome=\"refused\",reason=\"invalid\"", double(f.uploadbad));
    line("tessary_uploads_total", "outcome=\"refused\",reason=\"store\"", double(f.uploadstore));
    Verifier::Figures v = s->verifier->figures();
    metric("tessary_replays_total", "counter", "Replays queued, verified, and refused by reason.");
    line("tessary_replays_total", "outcome=\"queued\"", double(v.queued));
    line("tessary_replays_total", "outcome=\"verified\"", double(v.verified));
    line("tessary_replays_total", "outcome=\"refused\",reason=\"rate\"", double(f.replayrate));
    line("tessary_replays_total", "outcome=\"refused\",reason=\"invalid\"", double(f.replaybad));
    line("tessary_replays_total", "outcome=\"refused\",reason=\"size\"", double(f.replaybig));
    line("tessary_replays_total", "outcome=\"refused\",reason=\"busy\"", double(f.replaybusy));
    for (const auto &[kind, n] : v.refused)
        line("tessary_replays_total", "outcome=\"refused\",reason=\"" + kind + "\"", double(n));
    metric("tessary_replay_queue_depth", "gauge", "Replays waiting to be checked.");
    line("tessary_replay_queue_depth", "", double(v.waiting));
    Committer::Figures b = s->committer.figures();
    metric("tessary_commit_batch_size", "histogram", "Results stored per transaction.");
    const char *bounds[] = {"1", "4", "16", "64", "+Inf"};
    uint64_t below = 0;
    for (int k = 0; k < 5; k++) {
        below += b.bysize[k];
        line("tessary_commit_batch_size_bucket", std::string("le=\"") + bounds[k] + "\"", double(below));
    }
    line("tessary_commit_batch_size_sum", "", double(b.records));
    line("tessary_commit_batch_size_count", "", double(b.batches));
    metric("tessary_commit_seconds_total", "counter", "Time spent in transactions that stored results.");
    line("tessary_commit_seconds_total", "", b.seconds);
    metric("tessary_connections_open", "gauge", "Connections open now.");
    line("tessary_connections_open", "", double(f.open));
    metric("tessary_connections_refused_total", "counter", "Connections refused or cut off, by reason.");
    line("tessary_connections_refused_total", "reason=\"per_address\"", double(f.addressfull));
    line("tessary_connections_refused_total", "reason=\"timeout\"", double(f.timedout));
    return answer(s, c, r, 200, out, "text/plain; version=0.0.4; charset=utf-8");
}

// The start of every request: its request line, before any header. The URI is kept raw, since an
// upload's query is not made of fields.
void *uristart(void *, const char *uri, MHD_Connection *c)
{
    auto *r = new Request;
    r->uri = uri ? uri : "";
    r->connection = connectionof(c);
    return r;
}

void completed(void *cls, MHD_Connection *, void **context, MHD_RequestTerminationCode)
{
    auto *s = static_cast<ScoreServer *>(cls);
    auto *r = static_cast<Request *>(*context);
    if (!r)
        return;
    if (r->wait) {
        std::lock_guard<std::mutex> lock(s->waitlock);
        r->wait->gone = true;
        s->commits--;
    }
    delete r;
    *context = nullptr;
}

MHD_Result addup(void *cls, MHD_ValueKind, const char *key, const char *value)
{
    // Each header line: the name, ": ", the value and the line end.
    *static_cast<size_t *>(cls) += std::strlen(key) + (value ? std::strlen(value) : 0) + 4;
    return MHD_YES;
}

MHD_Result handle(void *cls, MHD_Connection *c, const char *, const char *method, const char *,
                  const char *data, size_t *size, void **context)
{
    auto *s = static_cast<ScoreServer *>(cls);
    auto *r = static_cast<Request *>(*context);
    if (!r)
        return MHD_NO;
    if (r->started) {
        if (r->answered) {
            *size = 0; // the rest of a body refused from its head
            return MHD_YES;
        }
        if (r->wait)
            return uploaddone(s, c, r);
        if (r->route == rreplaypost) {
            if (*size > 0) {
                if (r->body.size() + *size > r->length) {
                    s->figures.replaybig++;
                    *size = 0;
                    return answer(s, c, r, 413, "Replay refused.\n");
                }
                r->body.append(data, *size);
                *size = 0;
                return MHD_YES;
            }
            return replaybody(s, c, r);
        }
        *size = 0; // a body nobody asked for
        return MHD_YES;
    }
    r->started = true;
    r->client = clientof(s, c, r);
    size_t head = std::strlen(method) + r->uri.size() + 13;
    MHD_get_connection_values(c, MHD_HEADER_KIND, addup, &head);
    if (head > headmaxbytes)
        return answer(s, c, r, 431, statustext(431));

    // The target: an absolute URL loses its scheme and host; the query is everything after '?'.
    std::string target = r->uri, query;
    size_t scheme = target.find("://");
    if (scheme != std::string::npos && target[0] != '/') {
        size_t path = target.find('/', scheme + 3);
        target = path == std::string::npos ? "/" : target.substr(path);
    }
    size_t q = target.find('?');
    if (q != std::string::npos) {
        query = target.substr(q + 1);
        target.resize(q);
    }
    std::string m = method;
    bool get = m == "GET" || m == "HEAD", post = m == "POST";
    auto is = [&](Route route, bool allowed) {
        r->route = route;
        return allowed;
    };
    if (target == uploadpath && is(rupload, get))
        return upload(s, c, r, query);
    if (target == "/" && is(rpage, get))
        return leaderboard(s, c, r, query, false);
    if (target == "/api/scores" && is(rscores, get))
        return leaderboard(s, c, r, query, true);
    if (target == "/api/replays" && is(rreplaypost, post))
        return replayhead(s, c, r, query);
    if (target.rfind("/api/replays/", 0) == 0 && target.size() > 13 &&
        target.find_first_not_of("0123456789", 13) == std::string::npos && is(rreplayget, get))
        return replaydownload(s, c, r, target.substr(13));
    if ((target == "/play" || target.rfind("/play/", 0) == 0) && is(rplay, get))
        return play(s, c, r, target, query);
    if (target.rfind("/watch/", 0) == 0 && target.size() > 7 &&
        target.find_first_not_of("0123456789", 7) == std::string::npos && is(rwatch, get))
        return watch(s, c, r, target.substr(7));
    if (target == "/healthz" && is(rhealthz, get))
        return healthz(s, c, r);
    if (target == "/metrics" && is(rmetrics, get))
        return metrics(s, c, r);
    r->route = rother;
    return answer(s, c, r, 404, statustext(404));
}

// Each new connection: refused when its address has too many open already.
MHD_Result acceptable(void *cls, const sockaddr *address, socklen_t)
{
    auto *s = static_cast<ScoreServer *>(cls);
    if (s->settings.connectionsperaddress <= 0 || (!s->proxy.empty() && fulladdress(address) == s->proxy))
        return MHD_YES;
    std::string key = clientkey(address);
    std::lock_guard<std::mutex> lock(s->connlock);
    auto it = s->peraddress.find(key);
    if (it != s->peraddress.end() && it->second >= s->settings.connectionsperaddress) {
        s->figures.addressfull++;
        return MHD_NO;
    }
    return MHD_YES;
}

void connectionnote(void *cls, MHD_Connection *c, void **context, MHD_ConnectionNotificationCode code)
{
    auto *s = static_cast<ScoreServer *>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto *conn = new Connection;
        if (const MHD_ConnectionInfo *info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD))
            conn->fd = info->connect_fd;
        if (const MHD_ConnectionInfo *info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
            conn->peer = fulladdress(info->client_addr);
            conn->key = clientkey(info->client_addr);
        }
        conn->since = ticks();
        *context = conn;
        s->figures.open++;
        std::lock_guard<std::mutex> lock(s->connlock);
        s->connections.insert(conn);
        if (s->proxy.empty() || conn->peer != s->proxy)
            s->peraddress[conn->key]++;
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
        auto *conn = static_cast<Connection *>(*context);
        if (!conn)
            return;
        {
            std::lock_guard<std::mutex> lock(s->connlock);
            s->connections.erase(conn);
            auto it = s->peraddress.find(conn->key);
            if (it != s->peraddress.end() && --it->second <= 0)
                s->peraddress.erase(it);
        }
        s->figures.open--;
        delete conn;
        *context = nullptr;
    }
}

// Every quarter of a second: cuts off the connections whose request (or answer) is out of time, with
// a 408 when nothing was answered yet. The socket is shut down, not closed, so the library finds it
// dead and closes it itself; the lock keeps the close waiting until the shutdown is done. Once a
// minute, logs how many requests each limit refused.
void sweep(ScoreServer *s)
{
    const int64_t limit = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(s->settings.requestseconds)).count();
    static const char timeout[] = "HTTP/1.1 408 Request Timeout\r\nContent-Type: text/plain\r\nContent-Length: 20\r\n"
                                  "Connection: close\r\n\r\n408 Request Timeout\n";
    auto lastlog = Clock::now();
    uint64_t before[7] = {};
    std::unique_lock<std::mutex> wait(s->sweeplock);
    while (!s->sweepwake.wait_for(wait, std::chrono::milliseconds(250), [s] { return s->stopping; })) {
        int64_t now = ticks();
        {
            std::lock_guard<std::mutex> lock(s->connlock);
            for (Connection *conn : s->connections) {
                int phase = conn->phase;
                if ((phase != receiving && phase != sending) || now - conn->since <= limit || conn->fd < 0 ||
                    !conn->phase.compare_exchange_strong(phase, cutoff))
                    continue;
                if (phase == receiving)
                    send(conn->fd, timeout, sizeof timeout - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                shutdown(conn->fd, SHUT_RDWR);
                s->figures.timedout++;
            }
        }
        if (Clock::now() - lastlog < std::chrono::minutes(1))
            continue;
        lastlog = Clock::now();
        Figures &f = s->figures;
        const uint64_t now7[7] = {f.uploadrate, f.replayrate, f.replaybig, f.timedout, f.addressfull,
                                  f.uploadstore + f.replaybusy, f.uploadbad + f.replaybad};
        const char *what[7] = {"uploads over the rate limit (429)", "replays over the rate or CPU limit (429)",
                               "replays too large (413)", "requests out of time (408)",
                               "connections over the per-address limit", "answered busy or unstored (503)",
                               "malformed uploads and replays (400)"};
        std::string text;
        for (int k = 0; k < 7; k++) {
            if (now7[k] != before[k])
                text += (text.empty() ? "" : ", ") + std::to_string(now7[k] - before[k]) + " " + what[k];
            before[k] = now7[k];
        }
        if (!text.empty())
            logline("refused in the last minute: " + text);
    }
}

int bindlistener(const std::string &host, int port, std::string *error)
{
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) {
        *error = gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0)
            continue;
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, SOMAXCONN) != 0) {
            *error = std::strerror(errno);
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

} // namespace

std::string clientkey(const sockaddr *a)
{
    if (a && a->sa_family == AF_INET6) {
        in6_addr v6 = reinterpret_cast<const sockaddr_in6 *>(a)->sin6_addr;
        if (!IN6_IS_ADDR_V4MAPPED(&v6)) {
            std::memset(v6.s6_addr + 8, 0, 8);
            char text[INET6_ADDRSTRLEN];
            inet_ntop(AF_INET6, &v6, text, sizeof text);
            return std::string(text) + "/64";
        }
    }
    return fulladdress(a);
}

std::string clientkey(const std::string &text)
{
    sockaddr_in v4{};
    sockaddr_in6 v6{};
    if (inet_pton(AF_INET, text.c_str(), &v4.sin_addr) == 1) {
        v4.sin_family = AF_INET;
        return clientkey(reinterpret_cast<sockaddr *>(&v4));
    }
    if (inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) == 1) {
        v6.sin6_family = AF_INET6;
        return clientkey(reinterpret_cast<sockaddr *>(&v6));
    }
    return std::string();
}

long raisefilelimit()
{
    rlimit l{};
    if (getrlimit(RLIMIT_NOFILE, &l) != 0)
        return 1024;
    if (l.rlim_cur < l.rlim_max) {
        rlimit raised = l;
        raised.rlim_cur = l.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0)
            l = raised;
    }
    return l.rlim_cur == RLIM_INFINITY ? 1L << 20 : long(l.rlim_cur);
}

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
    if (!settings.trustproxy.empty()) {
        std::string key = clientkey(settings.trustproxy);
        if (key.empty()) {
            *error = "--trust-proxy wants an address, not " + settings.trustproxy;
            return nullptr;
        }
        sockaddr_in6 v6{};
        sockaddr_in v4{};
        if (inet_pton(AF_INET, settings.trustproxy.c_str(), &v4.sin_addr) == 1) {
            v4.sin_family = AF_INET;
            s->proxy = fulladdress(reinterpret_cast<sockaddr *>(&v4));
        } else {
            inet_pton(AF_INET6, settings.trustproxy.c_str(), &v6.sin6_addr);
            v6.sin6_family = AF_INET6;
            s->proxy = fulladdress(reinterpret_cast<sockaddr *>(&v6));
        }
    }

    if (!settings.web.empty()) {
        s->web = std::make_unique<WebFolder>();
        if (!loadwebfolder(settings.web, s->web.get(), error))
            return nullptr;
    }
    std::string why;
    s->listenfd = bindlistener(settings.host, settings.port, &why);
    if (s->listenfd < 0) {
        *error = "cannot listen on " + settings.host + ":" + std::to_string(settings.port) + ": " + why;
        return nullptr;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(s->listenfd, reinterpret_cast<sockaddr *>(&bound), &length);
    s->port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port
                                                : reinterpret_cast<sockaddr_in *>(&bound)->sin_port);

    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    long fdlimit = files.rlim_cur == RLIM_INFINITY ? 1L << 20 : long(files.rlim_cur);
    // Room for the database, the log, the epoll and signalling descriptors of every thread.
    long spare = std::max(16L, fdlimit - 64);
    unsigned maxconnections = unsigned(settings.maxconnections > 0 ? std::min<long>(settings.maxconnections, spare) : spare);
    unsigned threads = unsigned(settings.threads > 0 ? settings.threads
                                                     : int(std::max(1u, std::thread::hardware_concurrency())) * 2);
    ScoreServer *raw = s.get();
    raw->daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_TURBO, 0, acceptable, raw, handle, raw,
        MHD_OPTION_LISTEN_SOCKET, raw->listenfd, MHD_OPTION_THREAD_POOL_SIZE, threads,
        MHD_OPTION_CONNECTION_LIMIT, maxconnections, MHD_OPTION_CONNECTION_TIMEOUT,
        unsigned(std::max(1, settings.requestseconds)), MHD_OPTION_CONNECTION_MEMORY_LIMIT, connectionmemory,
        MHD_OPTION_URI_LOG_CALLBACK, uristart, nullptr, MHD_OPTION_NOTIFY_COMPLETED, completed, raw,
        MHD_OPTION_NOTIFY_CONNECTION, connectionnote, raw, MHD_OPTION_END);
    if (!raw->daemon) {
        close(raw->listenfd);
        *error = "cannot start serving on " + settings.host + ":" + std::to_string(raw->port);
        return nullptr;
    }
    raw->sweeper = std::thread([raw] { sweep(raw); });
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

void stopserver(ScoreServer *s)
{
    // No new connections; the uploads taken in get their commit and their answer (for as long as a
    // request may take); slow clients are not waited for.
    int listener = MHD_quiesce_daemon(s->daemon);
    auto until = Clock::now() + std::chrono::seconds(std::max(1, s->settings.requestseconds));
    while (s->commits > 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    {
        std::lock_guard<std::mutex> lock(s->waitlock);
        s->resumable = false;
    }
    MHD_stop_daemon(s->daemon);
    if (listener >= 0)
        close(listener);
    {
        std::lock_guard<std::mutex> lock(s->sweeplock);
        s->stopping = true;
    }
    s->sweepwake.notify_all();
    s->sweeper.join();
    delete s;
}

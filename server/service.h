// The score server's HTTP side: the upload endpoint, the leaderboard page and JSON, and /healthz.
#pragma once
#include "server/store.h"

#include <string>

struct ServerSettings {
    std::string host = "127.0.0.1"; // address to listen on
    int port = 8642;                // 0 = any free port
    int threads = 64;               // connections served at once
    int uploadsperminute = 20;      // per client address; 0 = no limit
    std::string key;                // the upload cipher's key
};

struct ScoreServer;

// Reads "ADDR:PORT" ("[v6addr]:PORT" for IPv6); false when it is not that.
bool parselisten(const std::string &text, std::string *host, int *port);
// Binds and starts serving on threads of its own, storing uploads in store (which must outlive the
// server). Null with the reason in error when the address cannot be bound.
ScoreServer *startserver(const ServerSettings &settings, ScoreStore *store, std::string *error);
// The port the server listens on.
int serverport(const ScoreServer *server);
// Stops taking connections, finishes the requests in flight (stores every upload already taken in)
// and releases the server.
void stopserver(ScoreServer *server);

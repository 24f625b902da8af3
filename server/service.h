// The score server's HTTP side: the upload endpoint, the leaderboard page and JSON, the replays,
// /healthz and /metrics, with the limits that keep one client from taking the server from the others.
#pragma once
#include "server/store.h"
#include "server/verify.h"

#include <string>

struct sockaddr;

struct ServerSettings {
    std::string host = "127.0.0.1"; // address to listen on
    int port = 8642;                // 0 = any free port
    int threads = 0;                // threads serving connections; 0 = two per core
    int uploadsperminute = 20;      // per client address; 0 = no limit
    std::string key;                // the upload cipher's key
    int requestseconds = 10;        // a request's head and body must arrive, and its answer be taken, in this time
    int connectionsperaddress = 16; // open connections from one address; 0 = no limit
    int maxconnections = 0;         // open connections in all; 0 = what the open-file limit allows
    std::string trustproxy;         // the address of a reverse proxy whose X-Forwarded-For is believed
    VerifyLimits verify;            // what re-playing replays may cost
    int workers = -1;               // threads checking replays; -1 = one per core, 0 = none (other processes do)
    std::string web;                // the browser build's folder, served at /play; "" = none
};

struct ScoreServer;

// Reads "ADDR:PORT" ("[v6addr]:PORT" for IPv6); false when it is not that.
bool parselisten(const std::string &text, std::string *host, int *port);
// The address a client counts as for limits: an IPv4 address as itself (also when written as IPv6),
// an IPv6 address as its /64 network, since one host is usually given a whole /64.
std::string clientkey(const sockaddr *address);
// The same for an address written as text; empty when it is not an address.
std::string clientkey(const std::string &text);
// Raises the process's open-file limit to its hard limit; returns the limit now in force.
long raisefilelimit();
// Binds and starts serving on threads of its own, storing uploads in store (which must outlive the
// server). Null with the reason in error when the address cannot be bound or the web folder read.
ScoreServer *startserver(const ServerSettings &settings, ScoreStore *store, std::string *error);
// The port the server listens on.
int serverport(const ScoreServer *server);
// Waits until every replay queued so far has been checked.
void serveridle(ScoreServer *server);
// Stops taking connections, answers the requests in flight (stores every upload already taken in),
// abandons the replays being checked and releases the server.
void stopserver(ScoreServer *server);

// The server's log: one line per event on standard error, "<UTC time> tessary-server: <message>".
// Addresses of clients are never logged.
#pragma once
#include <string>

// Writes one log line.
void logline(const std::string &message);

// The user's web proxy: read once per process from http_proxy (else HTTP_PROXY).
#pragma once
#include <cstdint>
#include <string>

// Reads the proxy setting on the first call of the process; later calls do nothing. Thread-safe.
void loadproxysettings();
// The proxy host, or null when requests go straight to the server. Valid after loadproxysettings.
const char *proxyhost();
// The proxy port; meaningful only while proxyhost() is set.
uint16_t proxyport();
// True once the settings have been read.
bool proxyloaded();

// Parses host[:port] text: no colon gives port 80, the port is taken modulo 65536, an empty host
// means no proxy (returns false). Leading blanks, a sign and digits make the port; none gives 0.
bool parseproxy(const char *text, std::string *host, uint16_t *port);
// Turns an environment value into host[:port] text: drops a leading "http://" (in any case) and everything from
// the first "/" after the host. Null or empty means no proxy (returns false).
bool proxytext(const char *value, std::string *text);

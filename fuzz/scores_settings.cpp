// The proxy setting (http_proxy) and the score-server setting (TESSARY_SCORE_SERVER), parsed from
// any text: the proxy host never holds the port, and the server is always a bare host[:port] with
// a usable port.
#include "net/proxy.h"
#include "scores/upload.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string value(reinterpret_cast<const char *>(data), size);
    const char *text = value.c_str(); // up to the first zero byte, as the environment holds it

    std::string hostport, host;
    uint16_t port = 0;
    if (proxytext(text, &hostport) && parseproxy(hostport.c_str(), &host, &port)) {
        if (host.empty() || host.find(':') != std::string::npos || host.find('/') != std::string::npos)
            __builtin_trap();
    }

    std::string server = scoreserver(text);
    size_t colon = server.find(':');
    if (server.empty() || server.find(':', colon == std::string::npos ? server.size() : colon + 1) != std::string::npos)
        __builtin_trap();
    for (unsigned char c : server)
        if (c <= ' ' || c >= 127 || std::strchr("/?#@\\", c))
            __builtin_trap();
    if (colon != std::string::npos) {
        long p = std::strtol(server.c_str() + colon + 1, nullptr, 10);
        if (p < 1 || p > 65535)
            __builtin_trap();
    }
    return 0;
}

// The proxy setting of the current user, read from the environment once per process.
#include "net/proxy.h"

#include "util/array.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::once_flag proxyonce;
std::atomic<bool> loaded{false};
// Never released: an upload thread may still be connecting through it while the program ends.
char *host = nullptr; // null: no proxy
uint16_t port = 80;

bool isblank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool sameletters(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (lowercase(charcode(a[i])) != lowercase(charcode(b[i])))
            return false;
    return true;
}

void readsettings()
{
    const char *value = std::getenv("http_proxy");
    if (value == nullptr || *value == 0)
        value = std::getenv("HTTP_PROXY");
    std::string text, name;
    uint16_t number = 80;
    if (proxytext(value, &text) && parseproxy(text.c_str(), &name, &number)) {
        dupstring(&host, name.c_str());
        port = number;
    }
    loaded.store(true);
}

} // namespace

bool proxytext(const char *value, std::string *text)
{
    if (value == nullptr || *value == 0)
        return false;
    // Schemes are case-insensitive: "HTTP://" is the same scheme.
    if (std::strlen(value) >= 7 && sameletters(value, "http://", 7))
        value += 7;
    const char *slash = std::strchr(value, '/');
    text->assign(value, slash ? size_t(slash - value) : std::strlen(value));
    return true;
}

bool parseproxy(const char *text, std::string *outhost, uint16_t *outport)
{
    const char *colon = std::strchr(text, ':');
    if (colon == nullptr) {
        *outport = 80;
        outhost->assign(text);
    } else {
        // A number read like atoi, but kept modulo 65536 as it goes so no length of digits overflows.
        const char *p = colon + 1;
        while (isblank(*p))
            p++;
        bool negative = *p == '-';
        if (*p == '-' || *p == '+')
            p++;
        uint32_t value = 0;
        for (; *p >= '0' && *p <= '9'; p++)
            value = (value * 10 + uint32_t(*p - '0')) & 0xffff;
        *outport = uint16_t(negative ? (0x10000 - value) & 0xffff : value);
        outhost->assign(text, size_t(colon - text));
    }
    return !outhost->empty();
}

void loadproxysettings()
{
    std::call_once(proxyonce, readsettings);
}

const char *proxyhost()
{
    return loaded.load() ? host : nullptr;
}

uint16_t proxyport()
{
    return loaded.load() ? port : uint16_t(80);
}

bool proxyloaded()
{
    return loaded.load();
}

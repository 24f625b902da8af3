// Proxy settings: parsing of the host[:port] text, and a request that goes through a proxy.
#include "net/http.h"
#include "net/proxy.h"
#include "net_testserver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(ProxySettings, ParsesHostAndPort)
{
    struct Case {
        const char *text;
        const char *host; // null: no proxy
        uint16_t port;
    } cases[] = {
        {"proxy.example:3128", "proxy.example", 3128},
        {"proxy.example", "proxy.example", 80},
        {":3128", nullptr, 0},
        {"", nullptr, 0},
        {"http=proxy.example:3128;https=proxy.example:3129", "http=proxy.example", 3128},
        {"p:70000", "p", 4464},
        {"p:123456789012", "p", 6676},
        {"p:  42x", "p", 42},
        {"p:+8", "p", 8},
        {"p:-1", "p", 65535},
        {"p:abc", "p", 0},
        {"p:", "p", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string host = "old";
        uint16_t port = 1;
        bool used = parseproxy(c.text, &host, &port);
        EXPECT_EQ(used, c.host != nullptr);
        if (c.host) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

TEST(ProxySettings, EnvironmentValueToHostText)
{
    struct Case {
        const char *value;
        const char *text; // null: no proxy
    } cases[] = {
        {"http://proxy.example:3128/", "proxy.example:3128"},
        {"http://proxy.example", "proxy.example"},
        {"HTTP://proxy.example:3128", "proxy.example:3128"},
        {"Http://proxy.example/", "proxy.example"},
        {"http:/", "http:"},
        {"proxy.example:8080", "proxy.example:8080"},
        {"proxy.example:8080/some/path", "proxy.example:8080"},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        std::string text;
        bool used = proxytext(c.value, &text);
        EXPECT_EQ(used, c.text != nullptr);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
    }
}

// The settings are read once per process, so each environment runs in a fresh process of its own.
struct ProxyEnvironment {
    const char *name;
    const char *lower; // http_proxy; null: unset
    bool upper;        // HTTP_PROXY names the test proxy
    bool proxied;
};

// 0 when the request went as the environment says; the server thread is joined before returning.
int requestwith(const ProxyEnvironment &e)
{
    TestServer server({{"HTTP/1.1 200 OK\r\n\r\nvia proxy"}});
    std::string proxy = "http://127.0.0.1:" + std::to_string(server.port) + "/";
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    if (e.lower)
        setenv("http_proxy", *e.lower ? proxy.c_str() : "", 1);
    if (e.upper)
        setenv("HTTP_PROXY", proxy.c_str(), 1);

    // The server named in the URL does not exist: only the proxy can answer.
    const std::string url = "http://score.invalid:8642/games/tessary/hidden/uploadscore.php?ab01";
    uint32_t length = 0;
    char *body = httpget(url.c_str(), &length);
    bool answered = body && std::string(body, length) == "via proxy";
    std::free(body);
    if (!proxyloaded())
        return 2;
    if (!e.proxied)
        return !answered && proxyhost() == nullptr ? 0 : 3;
    auto requests = server.requests();
    bool exact = requests.size() == 1 && requests[0] == expectedrequest(url, "score.invalid:8642");
    bool settings = proxyhost() && std::string(proxyhost()) == "127.0.0.1" && proxyport() == server.port;
    return answered && exact && settings ? 0 : 4;
}

TEST(ProxySettings, RequestGoesThroughTheProxyOfTheEnvironment)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ProxyEnvironment cases[] = {
        {"http_proxy", "set", false, true},
        {"HTTP_PROXY when http_proxy is empty", "", true, true},
        {"neither", nullptr, false, false},
    };
    for (const ProxyEnvironment &e : cases) {
        SCOPED_TRACE(e.name);
        EXPECT_EXIT(std::exit(requestwith(e)), testing::ExitedWithCode(0), "");
    }
}

} // namespace

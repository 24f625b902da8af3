// Shared by the server tests: a server on a free port with its own database, raw HTTP requests, and
// uploads built the way the game builds them.
#pragma once
#include "scores/cipher.h"
#include "scores/upload.h"
#include "server/service.h"
#include "server/store.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

// A fresh temporary folder, removed with everything in it when the object goes.
struct TempDir {
    std::string path;
    TempDir()
    {
        char pattern[] = "/tmp/tessary-server-test.XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

// Sends text on a fresh connection to 127.0.0.1:port and returns everything received until the
// server closes (or 10 seconds pass).
inline std::string rawrequest(int port, const std::string &text)
{
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
        for (size_t sent = 0; sent < text.size();) {
            ssize_t n = send(s, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += size_t(n);
        }
        char buffer[65536];
        pollfd p{s, POLLIN, 0};
        while (poll(&p, 1, 10000) > 0) {
            ssize_t n = recv(s, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            answer.append(buffer, size_t(n));
        }
    }
    close(s);
    return answer;
}

// A GET of target (a path or an absolute URL) as the game sends it.
inline std::string get(int port, const std::string &target)
{
    return rawrequest(port, "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
}

// The status number of a response, 0 if there is none.
inline int statusof(const std::string &response)
{
    int status = 0;
    std::sscanf(response.c_str(), "HTTP/%*d.%*d %d", &status);
    return status;
}

// The body of a response.
inline std::string bodyof(const std::string &response)
{
    size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? "" : response.substr(end + 4);
}

// Plain text enciphered with key and written as lower-case hex, as the game does.
inline std::string hexupload(std::string plain, const char *key = defaultuploadkey)
{
    auto table = std::make_unique<CipherTable>();
    makecipher(key, table.get());
    encipher(reinterpret_cast<unsigned char *>(plain.data()), plain.size(), *table);
    std::string hex;
    char digits[3];
    for (unsigned char c : plain) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        hex += digits;
    }
    return hex;
}

// A result record as the game fills it in.
inline HighScoreEntry gameentry(const char *name, uint32_t score, uint32_t smash, float time, const char *date)
{
    HighScoreEntry e{};
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.score = score;
    e.smash = smash;
    e.time = time;
    std::snprintf(e.date, sizeof e.date, "%s", date);
    return e;
}

// A server on a free port of 127.0.0.1 over a database in a temporary folder.
struct ServerFixture {
    TempDir dir;
    std::unique_ptr<ScoreStore> store;
    ScoreServer *server = nullptr;
    int port = 0;

    explicit ServerFixture(int uploadsperminute = 0, ServerSettings settings = ServerSettings())
    {
        std::string error;
        store = opensqlitestore(dir.path + "/scores.sqlite", &error);
        settings.port = 0;
        settings.threads = 2;
        settings.uploadsperminute = uploadsperminute;
        settings.key = defaultuploadkey;
        if (store)
            server = startserver(settings, store.get(), &error);
        if (server)
            port = serverport(server);
    }
    ~ServerFixture()
    {
        if (server)
            stopserver(server);
    }
    std::string upload(const std::string &hex)
    {
        return get(port, "/games/tessary/hidden/uploadscore.php?" + hex);
    }
    size_t rows() { return store->find("", 1000000).size(); }
};

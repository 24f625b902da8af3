// The browser's upload: the same request, path and query byte for byte, to the page's own server
// (the score server serves the page), then the replay's POST, both by the page's fetch while the
// game goes on; the status line follows uploadstatus as on the desktop.
#include "scores/upload.h"

#include "scores/replays.h"

#include <emscripten.h>

#include <algorithm>
#include <string>

namespace {

EM_JS(void, fetchupload, (const char *url, const char *replayurl, const void *replay, size_t size), {
    const upload = UTF8ToString(url), next = UTF8ToString(replayurl);
    const body = size > 0 ? HEAPU8.slice(replay, replay + size) : null;
    fetch(upload, {cache: 'no-store'})
        .then(answer => answer.ok ? answer.text() : "", () => "")
        .then(text => {
            // The whole body, byte for byte, as on the desktop.
            const ok = text === 'Upload successful.';
            Module._webuploaddone(ok ? 2 : 3);
            // The server checks a replay against the result it stored, so it follows a success only.
            if (ok && body)
                return fetch(next, {method: 'POST', body: body, headers: {'Content-Type': 'application/octet-stream'}})
                    .catch(() => null);
        })
        .finally(() => Module._webuploaddone(0));
});

} // namespace

// status 2 or 3: the upload's answer; 0: the request and its replay are done.
extern "C" EMSCRIPTEN_KEEPALIVE void webuploaddone(int status)
{
    if (status != 0)
        uploadstatus = status;
    else
        uploadsrunning--;
}

void startupload(const HighScoreEntry &entry, const char *address)
{
    // Same origin: the address's path and query, without its scheme and host.
    std::string path = address ? address : "";
    size_t slashes = path.find("//");
    if (slashes != std::string::npos)
        path.erase(0, std::min(path.size(), path.find('/', slashes + 2)));
    std::string url = uploadurl(entry, path.c_str());
    std::string replay = readreplayfile(replaypath(entry));
    std::string replayat = replayurl(entry, replayaddress(path.c_str()));
    uploadsrunning++;
    uploadstatus = 1;
    fetchupload(url.c_str(), replayat.c_str(), replay.data(), replay.size());
}

// The desktop's upload: a detached thread per result, sending it and then its replay over the network.
#include "scores/upload.h"

#include "scores/replays.h"

#include <memory>
#include <string>
#include <system_error>
#include <thread>

namespace {

struct UploadContext {
    HighScoreEntry entry;
    std::string address;
};

} // namespace

void startupload(const HighScoreEntry &entry, const char *address)
{
    auto context = std::make_unique<UploadContext>(UploadContext{entry, address ? address : ""});
    uploadsrunning++;
    try {
        std::thread([context = std::move(context)]() mutable {
            // The server checks a replay against the result it stored, so it follows a success only;
            // whatever becomes of it, the status line says what the upload did.
            if (uploadscore(context->entry, context->address.c_str()))
                sendreplay(context->entry, context->address.c_str());
            context.reset();
            uploadsrunning--;
        }).detach();
    } catch (const std::system_error &) {
        // No thread to run it: the upload counts as failed.
        uploadstatus = 3;
        uploadsrunning--;
    }
}

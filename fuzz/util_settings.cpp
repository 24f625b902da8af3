// settings.ini from any bytes: reading never crashes, and what is kept reads back as a valid value.
#include "util/settings.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = "/tmp/tessary-fuzz-settings-" + std::to_string(getpid()) + ".ini";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    loadsettings(path);
    int32_t w, h;
    if (const char *window = getsetting("window"); window && !parsewindowsize(window, &w, &h))
        __builtin_trap();
    if (getsettingint("volume", 0) > 100)
        __builtin_trap();
    parsewindowsize(std::string(reinterpret_cast<const char *>(data), size).c_str(), &w, &h);
    loadsettings("");
    std::remove(path.c_str());
    return 0;
}

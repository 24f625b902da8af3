// Font selections: up to two selection lines, each made current and
// measured with, over the game's own fonts. Derived fonts pile up across inputs unless they are
// dropped, so memory stays bounded only if the font list is.
#include "text/font.h"
#include "text/text.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool setup()
{
    if (!loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale"))
        return false;
    derivefont("unitscale:scale=0.7", "normal");
    derivefont("unitscale:scale=0.2", "tiny");
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = setup();
    if (!ready)
        return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    size_t start = 0;
    for (int line = 0; line < 2 && start <= text.size(); line++) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string spec = text.substr(start, end - start);
        setfont(spec.c_str());
        textwidth("Tessary 0123");
        parsefontspec(spec.c_str());
        start = end + 1;
    }
    if (fontcount() > 3 + maxderivedfonts + 1)
        __builtin_trap(); // derived fonts are not being dropped
    return 0;
}

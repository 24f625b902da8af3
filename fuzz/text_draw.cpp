// Drawing and measuring text with every control byte, on a small bank in both colour modes:
// nothing is written outside the bank, nothing read outside the text or the glyphs.
//
// Input: x, y and wrapright as 16-bit numbers, a colour byte, then the text. Control sequences are
// always whole in the game's own text, so the text is followed by its zero byte and six more.
#include "gfx/display.h"
#include "gfx/blend.h"
#include "text/font.h"
#include "text/text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t W = 48, H = 24;

// Glyphs of many sizes, blank rows and empty ones included, so clipping meets every edge.
FontRecord *smallfont()
{
    std::vector<unsigned char> bytes;
    for (int i = 0; i < glyphcount; i++) {
        int w = i % 7, h = 1 + i % 9;
        bytes.push_back((unsigned char)w);
        bytes.push_back((unsigned char)h);
        for (int k = 0; k < w * h; k++)
            bytes.push_back((unsigned char)((i + k) % 3 == 0 ? 255 : 16 + (i + k) % 24));
    }
    return buildfont(bytes.data(), bytes.size(), "small");
}

int16_t number(const uint8_t *p) { return (int16_t)(p[0] | p[1] << 8); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FontRecord *font = smallfont();
    if (size < 7)
        return 0;
    int32_t x = number(data), y = number(data + 2), wrap = number(data + 4);
    uint32_t colour = data[6] * 0x010307u;
    std::vector<char> text(data + 7, data + size);
    text.insert(text.end(), 7, '\0');

    screenwidth = W;
    screenheight = H;
    for (int mode = 3; mode <= 4; mode++) {
        // Exactly the bank's bytes, so a stray write lands outside the block.
        std::vector<unsigned char> bank((size_t)W * H * mode);
        colourmode = mode;
        shadpixels = bank.data();
        shadpitch = W * mode;
        setblendroutines();
        makecurrentfont(font);
        lastfontspec = font->spec;
        drawtext(x, y, wrap, text.data(), colour);
        textwidth(text.data());
        shadpixels = nullptr;
    }
    return 0;
}

// The glyph file: any bytes make a font, and the fonts derived from it (resampled both ways,
// emboldened, thinned, slanted, trimmed) stay within their glyphs.
#include "text/font.h"
#include "text/text.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FontRecord *base = buildfont(data, size, "fuzzed");
    makecurrentfont(base);
    // One derived font per input (rendering is the slow part), chosen by the last byte.
    static const char *const specs[] = {":black:italic:scale=70%", ":scale=250%:boldness=-5%", ":width=30%:height=3"};
    setfont(specs[size ? data[size - 1] % 3 : 0]);
    textwidth("Tessary");
    freefonts();
    return 0;
}

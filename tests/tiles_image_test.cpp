// Reading bitmap files: the formats the game accepts, damaged files, and files from other tools.
#include "tiles/image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Writes v as four little-endian bytes starting at offset at, the order bitmap headers use; for
// example 0x12345678 at 10 puts 78, 56, 34, 12 into bytes 10 to 13.
void put32(Bytes &b, size_t at, uint32_t v)
{
    // Grows the buffer with zeros when the field lies past its end, so callers can append fields
    // such as the bit-field masks at bytes 54 to 65 just by writing them.
    if (b.size() < at + 4)
        b.resize(at + 4);
    for (int i = 0; i < 4; i++)
        b[at + i] = (unsigned char)(v >> (8 * i));
}

// A bitmap with a 40-byte information header and the given stored rows (already padded), palette
// entries first if any. Fields the reader must not need (offset, planes, sizes) are filled honestly.
Bytes bitmap(int32_t width, int32_t height, int bits, const Bytes &rows, const Bytes &palette = {},
             uint32_t importantcolours = 0)
{
    // 54 bytes are the 14-byte file header followed by the 40-byte information header. They start
    // zeroed, so the compression code at byte 30 and every field not set below read as 0.
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    // Rows start after both headers and the palette; with 16 four-byte entries the offset is 54 +
    // 64 = 118.
    put32(b, 10, (uint32_t)(54 + palette.size()));
    put32(b, 14, 40);
    put32(b, 18, (uint32_t)width);
    put32(b, 22, (uint32_t)height);
    b[26] = 1;
    // Only the low byte of the depth is written; every depth the tests use fits in it.
    b[28] = (unsigned char)bits;
    // Byte 50 holds the palette count that the 8-bit tests vary; it is left 0 by default.
    put32(b, 50, importantcolours);
    b.insert(b.end(), palette.begin(), palette.end());
    b.insert(b.end(), rows.begin(), rows.end());
    // The total size goes in last, once the palette and rows have been appended.
    put32(b, 2, (uint32_t)b.size());
    return b;
}

// Writes content to a new file under /tmp and deletes that file when the object goes out of scope.
struct TempFile {
    std::string path;
    explicit TempFile(const Bytes &content, const char *suffix = ".bmp")
    {
        char name[] = "/tmp/tessary_bmpXXXXXX";
        // mkstemp only supplies a unique name here: its file is closed and removed, and that name
        // plus the suffix becomes the path.
        int fd = mkstemp(name);
        close(fd);
        unlink(name);
        path = std::string(name) + suffix;
        FILE *f = std::fopen(path.c_str(), "wb");
        // Empty content leaves a zero-length file, which the conversion test uses only as an
        // output path.
        if (!content.empty())
            std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    ~TempFile() { unlink(path.c_str()); }
};

// Loads a bitmap and frees it when the object goes out of scope, so each case releases its pixels
// and palette even when an assertion returns early.
struct Loaded {
    Image image;
    explicit Loaded(const std::string &path) : image(loadbmp(path.c_str())) {}
    // The TempFile temporary lives until the end of this full expression, so the file exists while
    // loadbmp reads it and is deleted right after.
    explicit Loaded(const Bytes &content) : image(loadbmp(TempFile(content).path.c_str())) {}
    ~Loaded() { freeimage(&image); }
    Bytes pixels() const
    {
        // Loaded rows are packed with no padding, so the image holds width × height ×
        // bytesperpixel bytes; the empty image gives n = 0 and an empty vector.
        size_t n = (size_t)image.width * image.height * image.bytesperpixel;
        return Bytes(image.pixels, image.pixels + n);
    }
};

// A refused file must come back as the all-zero image: no size, no depth and no buffers.
void expectempty(const Image &image)
{
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.height, 0u);
    EXPECT_EQ(image.bytesperpixel, 0);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.palette, nullptr);
}

} // namespace

// Checks that the padding is dropped and that the bottom-up file order is turned into top-down
// rows.
TEST(LoadBmp, TwentyFourBitRowsArePaddedAndStoredBottomUp)
{
    // 3 pixels of 3 bytes: 9 bytes and 3 of padding per stored row. The file's last row is the top.
    Bytes rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE};
    Loaded l(bitmap(3, 2, 24, rows));
    ASSERT_EQ(l.image.width, 3u);
    ASSERT_EQ(l.image.height, 2u);
    ASSERT_EQ(l.image.bytesperpixel, 3);
    EXPECT_EQ(l.image.palette, nullptr);
    // The second stored row (11 to 19) comes first, then the first stored row, each without its
    // three 0xEE padding bytes.
    EXPECT_EQ(l.pixels(), (Bytes{11, 12, 13, 14, 15, 16, 17, 18, 19, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// The count field decides how many palette entries the file stores, and the rows must be found
// right after that many entries.
TEST(LoadBmp, EightBitPaletteCountDecidesWhereRowsStart)
{
    struct Case {
        uint32_t count;
        size_t entries; // palette entries the file holds before its rows
    } cases[] = {{0, 256}, {16, 16}, {300, 256}, {0xFFFFFFFF, 256}, {1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        Bytes palette(c.entries * 4);
        for (size_t i = 0; i < palette.size(); i++)
            palette[i] = (unsigned char)(i * 7 + 1);
        // Each row holds two one-byte pixels padded to four bytes; the bottom-up order makes the
        // expected image 7, 8 then 5, 6.
        Bytes rows = {5, 6, 0, 0, 7, 8, 0, 0};
        Loaded l(bitmap(2, 2, 8, rows, palette, c.count));
        ASSERT_EQ(l.image.bytesperpixel, 1);
        ASSERT_NE(l.image.palette, nullptr);
        EXPECT_EQ(l.pixels(), (Bytes{7, 8, 5, 6}));
        EXPECT_EQ(0, std::memcmp(l.image.palette, palette.data(), palette.size()));
        // The test reads all 1024 bytes of the loaded palette, so the palette must span 256
        // four-byte entries whatever the file holds.
        for (size_t i = palette.size(); i < 1024; i++)
            ASSERT_EQ(l.image.palette[i], 0) << "entries not in the file stay zero";
    }
}

// 32 bits loads as four bytes per pixel, while 1, 4, 0, 7, 40 and 64 bits give the empty image.
// The 64 stored bytes cover a 2 × 2 picture at any of these depths.
TEST(LoadBmp, DepthsOtherThanWholeBytesAreRefused)
{
    Bytes rows(64, 0x11);
    Loaded thirtytwo(bitmap(2, 2, 32, rows));
    EXPECT_EQ(thirtytwo.image.bytesperpixel, 4);
    EXPECT_EQ(thirtytwo.pixels(), Bytes(16, 0x11));
    for (int bits : {1, 4, 0, 7, 40, 64}) {
        SCOPED_TRACE(bits);
        Loaded l(bitmap(2, 2, bits, rows));
        expectempty(l.image);
    }
}

TEST(LoadBmp, TopDownAndCompressedFiles)
{
    Bytes rows = {1, 2, 3, 0, 4, 5, 6, 0};
    // A negative height marks rows stored top-down, so the file order is kept. Each one-pixel row
    // is 3 bytes plus 1 of padding.
    Loaded topdown(bitmap(1, -2, 24, rows));
    EXPECT_EQ(topdown.pixels(), (Bytes{1, 2, 3, 4, 5, 6}));

    // Run-length and other compressions are refused; bit fields naming plain red, green and blue bytes
    // are not compression at all. Their masks follow the header, and the offset says where rows start.
    struct Case {
        uint32_t compression;
        uint32_t red, green, blue;
        bool loads;
    } cases[] = {
        {1, 0, 0, 0, false},
        {2, 0, 0, 0, false},
        {4, 0, 0, 0, false},
        {3, 0xFF0000, 0xFF00, 0xFF, true},
        {3, 0xF800, 0x07E0, 0x1F, false},
        {3, 0xFF, 0xFF00, 0xFF0000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.compression);
        // A 1 × 2 file at 32 bits with no rows yet; the compression code and the three masks are
        // written after it.
        Bytes file = bitmap(1, 2, 32, {});
        put32(file, 30, c.compression);
        // The masks sit at 54, 58 and 62, right after the 40-byte header, and extend the file to
        // 66 bytes.
        put32(file, 54, c.red);
        put32(file, 58, c.green);
        put32(file, 62, c.blue);
        // The rows then start at 66 = 54 + 3 × 4.
        put32(file, 10, 66);
        // Two 4-byte rows stored bottom-up, so the accepted masks give 5 to 8 and then 1 to 4.
        Bytes stored = {1, 2, 3, 4, 5, 6, 7, 8};
        file.insert(file.end(), stored.begin(), stored.end());
        Loaded l(file);
        if (c.loads)
            EXPECT_EQ(l.pixels(), (Bytes{5, 6, 7, 8, 1, 2, 3, 4}));
        else
            expectempty(l.image);
    }
}

// The palette is found right after the header, while the rows are found only through the offset,
// past a 6-byte gap of 0xAB.
TEST(LoadBmp, LongerHeadersUseThePixelOffset)
{
    // A 124-byte header, an 8-bit palette right after it, a gap, then the rows where byte 10 says.
    Bytes file(14 + 124, 0);
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 14, 124);
    put32(file, 18, 2);
    put32(file, 22, 1);
    file[26] = 1;
    file[28] = 8;
    put32(file, 50, 2);
    Bytes palette = {10, 20, 30, 0, 40, 50, 60, 0};
    file.insert(file.end(), palette.begin(), palette.end());
    file.resize(file.size() + 6, 0xAB);
    // The offset is 14 + 124 + 8 + 6 = 152.
    put32(file, 10, (uint32_t)file.size());
    // One row of 2 pixels at 8 bits, padded to 4 bytes; the loaded row keeps only 1 and 0.
    Bytes rows = {1, 0, 0, 0};
    file.insert(file.end(), rows.begin(), rows.end());
    Loaded l(file);
    ASSERT_EQ(l.image.bytesperpixel, 1);
    EXPECT_EQ(l.pixels(), (Bytes{1, 0}));
    EXPECT_EQ(0, std::memcmp(l.image.palette, palette.data(), palette.size()));
}

TEST(LoadBmp, DamagedFilesGiveTheEmptyImageOrZeroFilledRows)
{
    // 2 × 2 at 24 bits: 6 bytes of pixels and 2 of padding per row, 70 bytes in all.
    Bytes good = bitmap(2, 2, 24, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
    struct Case {
        const char *what;
        Bytes file;
        uint32_t width, height; // 0 = the empty image
        Bytes pixels;
    };
    auto with32 = [&](size_t at, uint32_t v) {
        Bytes b = good;
        put32(b, at, v);
        return b;
    };
    auto withsize = [&](size_t size) { return Bytes(good.begin(), good.begin() + (long)size); };
    // With a 124-byte header size the rows are found through the offset, so setting that offset
    // tries a bad value.
    auto bigheader = [&](uint32_t offset) {
        Bytes b = with32(14, 124);
        put32(b, 10, offset);
        return b;
    };
    // A header alone claiming a large picture: only rows the file nearly holds are accepted.
    auto claims = [&](uint32_t width, uint32_t height, int bits) {
        // Only the 54 header bytes remain, so the file holds none of the rows its size fields
        // claim.
        Bytes b = withsize(54);
        put32(b, 18, width);
        put32(b, 22, height);
        b[28] = (unsigned char)bits;
        return b;
    };
    // Worked numbers: 16384 × 3 × 2 = 98304 bytes (96 KiB) of rows is refused, and 10240 × 3 × 2 =
    // 61440 (60 KiB) is accepted as zeros. A last row cut to 3 bytes keeps 7, 8, 9 and zero-fills
    // the rest.
    std::vector<Case> cases = {
        {"empty file", {}, 0, 0, {}},
        {"54 bytes claiming 16384 x 16384 at 32 bits", claims(16384, 16384, 32), 0, 0, {}},
        {"54 bytes claiming 96 KiB of rows", claims(16384, 2, 24), 0, 0, {}},
        {"54 bytes claiming 60 KiB of rows", claims(10240, 2, 24), 10240, 2, Bytes(61440, 0)},
        {"header cut short", withsize(20), 0, 0, {}},
        {"no rows at all", withsize(54), 2, 2, Bytes(12, 0)},
        {"last row cut short", withsize(54 + 8 + 3), 2, 2, {7, 8, 9, 0, 0, 0, 1, 2, 3, 4, 5, 6}},
        {"zero width", with32(18, 0), 0, 0, {}},
        {"zero height", with32(22, 0), 0, 0, {}},
        {"negative width", with32(18, 0xFFFFFFFE), 0, 0, {}},
        {"width too large", with32(18, 16385), 0, 0, {}},
        {"height too large", with32(22, 16385), 0, 0, {}},
        {"height -2^31", with32(22, 0x80000000u), 0, 0, {}},
        {"height -16385", with32(22, (uint32_t)-16385), 0, 0, {}},
        {"huge width and height", with32(18, 0x7FFFFFFF), 0, 0, {}},
        {"offset beyond the file", bigheader(0xFFFFFFF0u), 2, 2, Bytes(12, 0)},
        {"offset inside the header", bigheader(2), 2, 2, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l(c.file);
        EXPECT_EQ(l.image.width, c.width);
        EXPECT_EQ(l.image.height, c.height);
        // Sizes are checked in every case, but pixels only where the case lists them; the
        // offset-inside-header case lists none.
        if (c.width == 0) {
            expectempty(l.image);
        } else if (!c.pixels.empty()) {
            EXPECT_EQ(l.pixels(), c.pixels);
        }
    }

    // The largest accepted size with no rows in the file: allocated, zero, and nothing read past the end.
    Bytes tall = withsize(54);
    put32(tall, 18, 1);
    put32(tall, 22, 16384);
    Loaded l(tall);
    ASSERT_EQ(l.image.height, 16384u);
    Bytes pixels = l.pixels();
    EXPECT_EQ(pixels, Bytes(pixels.size(), 0));

    // A file that cannot be opened also gives the empty image.
    expectempty(loadbmp("/nonexistent/skysphere.bmp"));
}

TEST(LoadBmp, FilesFromAnImageToolLoadAsTheSamePicture)
{
    // The shell's command -v fails when convert is not on the path, and then the test is skipped.
    if (std::system("command -v convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";

    // A 5 x 20 picture with 20 distinct colours (enough for an 8-bit palette) and an odd row length.
    const int w = 5, h = 20;
    Bytes rgb;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            rgb.insert(rgb.end(), {(unsigned char)(y * 12), (unsigned char)(x < 2 ? 200 : 30), (unsigned char)(255 - y * 9)});
    // A binary PPM: the magic P6, then width, height and the maximum value 255, then raw red,
    // green, blue bytes.
    std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    Bytes ppm(header.begin(), header.end());
    ppm.insert(ppm.end(), rgb.begin(), rgb.end());
    TempFile source(ppm, ".ppm");

    // bytesperpixel 0: the tool run-length encodes palette pictures unless told not to; those are refused.
    struct Variant {
        const char *options, *format;
        int bytesperpixel;
    } variants[] = {
        {"", "BMP3:", 3},
        {"", "BMP:", 3},
        {"-type TrueColorAlpha", "BMP:", 4},
        {"-type Palette -compress None", "BMP3:", 1},
        {"-type Palette -compress None", "BMP:", 1},
        {"-type Palette", "BMP3:", 0},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(std::string(v.options) + " " + v.format);
        // An empty TempFile reserves a unique .bmp path for the tool to write into; its destructor
        // removes the result.
        TempFile out(Bytes{});
        // The BMP3: prefix asks for the 40-byte header and BMP: for a longer one, so both kinds of
        // header are read.
        std::string command = "convert " + source.path + " " + v.options + " " + v.format + out.path;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        Loaded l(out.path);
        if (v.bytesperpixel == 0) {
            expectempty(l.image);
            continue;
        }
        ASSERT_EQ(l.image.width, (uint32_t)w);
        ASSERT_EQ(l.image.height, (uint32_t)h);
        ASSERT_EQ(l.image.bytesperpixel, v.bytesperpixel);
        for (int i = 0; i < w * h; i++) {
            // Loaded pixels are blue, green, red; for 8-bit output the index picks a four-byte
            // palette entry in the same order.
            const unsigned char *p = l.image.pixels + i * v.bytesperpixel;
            if (v.bytesperpixel == 1)
                p = l.image.palette + 4 * p[0];
            ASSERT_EQ(p[0], rgb[3 * i + 2]) << "pixel " << i;
            ASSERT_EQ(p[1], rgb[3 * i + 1]) << "pixel " << i;
            ASSERT_EQ(p[2], rgb[3 * i]) << "pixel " << i;
        }
    }
}

// Covers the first 70 bytes: all of the 24-bit file, and the headers plus 16 palette bytes of the
// 8-bit one.
TEST(LoadBmp, EveryHeaderByteDamagedStaysInsideTheFile)
{
    // Each header byte of an 8-bit and a 24-bit file set to telling values in turn; the sanitizers
    // watch the reads, the checks the sizes.
    Bytes palette(16 * 4, 0x40);
    Bytes eightbit = bitmap(3, 2, 8, {1, 2, 3, 0, 4, 5, 6, 0}, palette, 16);
    Bytes truecolour = bitmap(2, 2, 24, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
    for (const Bytes *good : {&eightbit, &truecolour}) {
        for (size_t at = 0; at < 70 && at < good->size(); at++) {
            // The values cover zero, small counts and depths, and bytes with the top bit set,
            // which make a field negative when they land in its last byte.
            for (unsigned char value : {0x00, 0x01, 0x08, 0x20, 0x40, 0x7F, 0x80, 0xFF}) {
                Bytes damaged = *good;
                damaged[at] = value;
                Loaded l(damaged);
                SCOPED_TRACE(testing::Message() << "byte " << at << " = " << (int)value);
                // A refused file must be wholly empty. An accepted one must stay within 1 to 16384
                // each way and at most 4 bytes per pixel, with a palette exactly when it has one
                // byte per pixel.
                if (l.image.bytesperpixel == 0) {
                    expectempty(l.image);
                    continue;
                }
                ASSERT_GE(l.image.width, 1u);
                ASSERT_LE(l.image.width, 16384u);
                ASSERT_GE(l.image.height, 1u);
                ASSERT_LE(l.image.height, 16384u);
                ASSERT_LE(l.image.bytesperpixel, 4);
                ASSERT_EQ(l.image.palette != nullptr, l.image.bytesperpixel == 1);
            }
        }
    }
}

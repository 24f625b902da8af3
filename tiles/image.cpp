// Reading uncompressed bitmap files into Images.
#include "tiles/image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

Image skysphere = {};

namespace {

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Larger pictures are refused: no sky image needs more, and it bounds what a damaged header can ask for.
constexpr int64_t maxside = 16384;

// Rows a file lacks read as zero, but only this far: a header may not ask for a pixel block larger
// than the whole file plus this many bytes, so a few damaged bytes cannot claim a gigabyte.
constexpr uint64_t missingallowance = 64 * 1024;

constexpr uint32_t compressionnone = 0, compressionbitfields = 3, compressionalphabitfields = 6;

uint32_t le32(const unsigned char *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// Reads up to count bytes from offset on; what lies beyond the end of the file is not read.
size_t readat(FILE *f, uint64_t offset, void *into, size_t count)
{
    if (offset > (uint64_t)INT64_MAX || fseeko(f, (off_t)offset, SEEK_SET) != 0)
        return 0;
    return std::fread(into, 1, count, f);
}

} // namespace

Image newimage(uint32_t width, uint32_t height, uint8_t bytesperpixel)
{
    Image image = {};
    image.width = width;
    image.height = height;
    image.bytesperpixel = bytesperpixel;
    image.pixels = (unsigned char *)std::malloc((size_t)width * height * bytesperpixel);
    if (!image.pixels)
        return Image{};
    return image;
}

void freeimage(Image *image)
{
    std::free(image->pixels);
    std::free(image->palette);
    *image = Image{};
}

Image loadbmp(const char *filename)
{
    File file(std::fopen(filename, "rb"));
    if (!file)
        return Image{};
    FILE *f = file.get();

    // The file header and a 40-byte information header, then the three colour masks that follow it
    // in bit-field files. Bytes the file does not have read as zero.
    unsigned char header[66] = {};
    readat(f, 0, header, sizeof header);

    int64_t width = (int32_t)le32(header + 18);
    int64_t height = (int32_t)le32(header + 22);
    uint8_t bytesperpixel = header[28] / 8;
    if (bytesperpixel == 0 || bytesperpixel > 4)
        return Image{};
    bool topdown = height < 0;
    if (topdown)
        height = -height; // 64-bit: even -2^31 negates safely, and is then too tall
    if (width < 1 || width > maxside || height < 1 || height > maxside)
        return Image{};

    uint32_t compression = le32(header + 30);
    if (compression == compressionbitfields || compression == compressionalphabitfields) {
        // Bit fields that pick out plain red, green and blue bytes store the same rows as no compression.
        bool plain = bytesperpixel >= 3 && le32(header + 54) == 0xFF0000u && le32(header + 58) == 0xFF00u &&
                     le32(header + 62) == 0xFFu;
        if (!plain)
            return Image{};
    } else if (compression != compressionnone) {
        return Image{};
    }

    // A 40-byte information header is followed by the palette and then the rows. Longer headers
    // (and bit-field masks) push them back, so there the file's own pixel-data offset is used.
    uint64_t infosize = le32(header + 14);
    bool useoffset = infosize > 40 || compression != compressionnone;

    uint64_t rowlength = (uint64_t)width * bytesperpixel;
    off_t filesize = fseeko(f, 0, SEEK_END) == 0 ? ftello(f) : -1;
    if (filesize < 0 || rowlength * (uint64_t)height > (uint64_t)filesize + missingallowance)
        return Image{};
    Image image = newimage((uint32_t)width, (uint32_t)height, bytesperpixel);
    if (!image.pixels)
        return Image{};
    std::memset(image.pixels, 0, rowlength * (uint64_t)height);

    uint64_t position = 54;
    if (bytesperpixel == 1) {
        image.palette = (unsigned char *)std::calloc(256, 4);
        if (!image.palette) {
            freeimage(&image);
            return Image{};
        }
        uint32_t count = le32(header + 50);
        if (count < 1 || count > 256)
            count = 256;
        if (infosize > 40)
            position = 14 + infosize;
        readat(f, position, image.palette, (size_t)count * 4);
        position += (uint64_t)count * 4;
    }
    if (useoffset)
        position = le32(header + 10);

    // Rows are stored bottom-up (top-down for a negative height), each padded to a multiple of 4 bytes.
    uint64_t padding = (0 - rowlength) & 3;
    if (fseeko(f, (off_t)position, SEEK_SET) != 0)
        return image;
    unsigned char skip[3];
    for (int64_t i = 0; i < height; i++) {
        int64_t row = topdown ? i : height - 1 - i;
        if (std::fread(image.pixels + (uint64_t)row * rowlength, 1, rowlength, f) < rowlength)
            break;
        if (padding && std::fread(skip, 1, padding, f) < padding)
            break;
    }
    return image;
}

// Makes the game's icons: makeicon <skysphere.bmp> <output folder> <size>...
//
// Each icon is one gem drawn by the game's own tile renderer, lit by the same sky picture the game
// uses, on a transparent square with a small margin and rounded corners. It is written as
// <output folder>/<size>.png, 8-bit RGBA. The noise is seeded with a constant, so every build
// writes the same pictures.
#include "tiles/image.h"
#include "tiles/render.h"
#include "util/timer.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// The gem on the icon: the game's purple, with its detail level.
constexpr float gemred = 0.4f, gemgreen = 0.0f, gemblue = 0.5f;
constexpr int32_t gemvariant = 500;

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

// How much of the pixel (x, y) lies inside a square of the given side whose corners are rounded to
// the radius: 4 x 4 samples per pixel.
double coverage(int x, int y, double side, double radius)
{
    int inside = 0;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            double px = x + (i + 0.5) / 4, py = y + (j + 0.5) / 4;
            // Distance into the corner region from the nearest corner circle's centre.
            double dx = std::fmax(0.0, std::fmax(radius - px, px - (side - radius)));
            double dy = std::fmax(0.0, std::fmax(radius - py, py - (side - radius)));
            inside += px >= 0 && py >= 0 && px <= side && py <= side && dx * dx + dy * dy <= radius * radius;
        }
    }
    return inside / 16.0;
}

// The icon of the given size as rows of RGBA bytes; empty when the size cannot be drawn.
std::vector<unsigned char> drawicon(int size)
{
    int margin = size / 16, gem = size - 2 * margin;
    if (gem < 1 || gem > 255)
        return {};
    std::unique_ptr<Tile[]> tile(rendertile(gem, gem, gemred, gemgreen, gemblue, gemvariant));
    std::vector<unsigned char> rgba((size_t)size * size * 4, 0);
    double radius = gem * 0.16;
    for (int y = 0; y < gem; y++) {
        for (int x = 0; x < gem; x++) {
            const Tile *source = tile.get() + 2 + 3 * ((size_t)y * gem + x); // blue, green, red
            unsigned char *pixel = rgba.data() + 4 * ((size_t)(y + margin) * size + x + margin);
            pixel[0] = source[2];
            pixel[1] = source[1];
            pixel[2] = source[0];
            pixel[3] = (unsigned char)std::lround(255 * coverage(x, y, gem, radius));
        }
    }
    return rgba;
}

bool writepng(const std::string &name, int size, const std::vector<unsigned char> &rgba)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(name.c_str(), "wb"));
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rows((size_t)size);
    for (int y = 0; y < size; y++)
        rows[y] = const_cast<png_bytep>(rgba.data() + (size_t)y * size * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(file.get()) == 0 && !std::ferror(file.get());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: makeicon <skysphere.bmp> <output folder> <size>...\n");
        return 2;
    }
    skysphere = loadbmp(argv[1]);
    if (!skysphere.pixels) {
        std::fprintf(stderr, "makeicon: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; i++) {
        int size = std::atoi(argv[i]);
        seedrandom(1);
        std::vector<unsigned char> rgba = drawicon(size);
        std::string name = std::string(argv[2]) + "/" + std::to_string(size) + ".png";
        if (rgba.empty() || !writepng(name, size, rgba)) {
            std::fprintf(stderr, "makeicon: cannot make %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}

// The game's fonts as the player sees them: each screen height's fonts are made the way the game
// makes them, drawn into a memory bank and written to text_fonts_<height>.png in the build folder,
// to be looked at. Each height runs in a child process: the font list lives for a whole run.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gfx/display.h"
#include "gfx/blend.h"
#include "text/font.h"
#include "text/text.h"

namespace {

uint32_t crc32(const unsigned char *p, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void put32(std::vector<unsigned char> &v, uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back((unsigned char)(x >> s));
}

void chunk(std::vector<unsigned char> &png, const char *type, const std::vector<unsigned char> &data)
{
    put32(png, (uint32_t)data.size());
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, crc32(body.data(), body.size()));
}

// An RGB PNG of a bank with colourmode bytes per pixel (blue, green, red), in stored deflate blocks.
bool writepng(const char *name, const unsigned char *pixels, int w, int h, int pitch, int mode)
{
    std::vector<unsigned char> raw;
    for (int y = 0; y < h; y++) {
        raw.push_back(0);
        for (int x = 0; x < w; x++) {
            const unsigned char *p = pixels + (size_t)y * pitch + (size_t)x * mode;
            raw.insert(raw.end(), {p[2], p[1], p[0]});
        }
    }
    std::vector<unsigned char> z = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0;) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        bool last = at + n == raw.size();
        z.insert(z.end(), {(unsigned char)last, (unsigned char)n, (unsigned char)(n >> 8), (unsigned char)~n,
                           (unsigned char)(~n >> 8)});
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
        if (last)
            break;
    }
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, b << 16 | a);
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<unsigned char> header;
    put32(header, (uint32_t)w);
    put32(header, (uint32_t)h);
    header.insert(header.end(), {8, 2, 0, 0, 0});
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    FILE *f = std::fopen(name, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    return std::fclose(f) == 0 && ok;
}

const char *const gamefonts[] = {"normal", ":bold:scale=80%", ":scale=250%", ":scale=200%", ":scale=71%", ":italic"};

const char *const samples[] = {
    "Tessary 0123456789 +1250 x3 12:07",
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
    "abcdefghijklmnopqrstuvwxyz",
    ".,:;!?'\"()[]-+=/%&@#*_ Quick fox, 9.5s",
};

// Lit pixels in rows y0..y1-1 of the bank.
long litpixels(int y0, int y1)
{
    long n = 0;
    for (int y = y0 < 0 ? 0 : y0; y < y1 && y < screenheight; y++)
        for (int x = 0; x < screenwidth; x++)
            n += shadpixels[(size_t)y * shadpitch + (size_t)x * colourmode + 1] != 0;
    return n;
}

// Makes the fonts for a screen height as the game does and draws them; the process exit code
// counts the problems found.
int drawfonts(int height)
{
    int width = height * 16 / 9;
    int canvas = height * 3;
    std::vector<unsigned char> bank((size_t)width * canvas * 4, 0);
    screenwidth = width;
    screenheight = canvas;
    colourmode = 4;
    shadpixels = bank.data();
    shadpitch = width * 4;
    setblendroutines();

    if (!loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale"))
        return 1;
    char spec[64];
    std::snprintf(spec, sizeof spec, "unitscale:scale=%lg", height / 700.0);
    derivefont(spec, "normal");
    setfont("normal");

    int problems = 0, y = 4;
    for (const char *name : gamefonts) {
        setfont(name);
        if (currentfont->spec.progress != glyphcount) {
            std::fprintf(stderr, "%s is not complete when drawn\n", name);
            problems++;
        }
        int top = y;
        for (int k = 0; k < 4; k++) {
            uint32_t colour = k == 0 ? 0xFFA000 : 0xFFFFFF;
            drawtext(8, y, 0, samples[k], colour);
            if (litpixels(y, y + fontheight) == 0) {
                std::fprintf(stderr, "%s: line %d drew nothing\n", name, k);
                problems++;
            }
            y += fontheight + 1;
        }
        // Nothing drawn above a font's first line or below its last one.
        if (litpixels(top - 3, top) != 0 || litpixels(y, y + 3) != 0) {
            std::fprintf(stderr, "%s: ink outside its lines\n", name);
            problems++;
        }
        y += fontheight / 2 + 4;
    }
    std::string file = std::string(TESSARY_BUILD_DIR) + "/text_fonts_" + std::to_string(height) + ".png";
    if (!writepng(file.c_str(), bank.data(), width, y, shadpitch, 4))
        problems++;
    return problems;
}

} // namespace

TEST(TextPicture, GameFontsAtEveryScreenHeight)
{
    for (int height : {700, 1080, 2160}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            _exit(drawfonts(height));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << height;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "problems at screen height " << height;
    }
}

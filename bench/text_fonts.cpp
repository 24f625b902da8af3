// Time to make the fonts of start-up and the fonts the game asks for, at screen heights 1080 and
// 2160. Making a font sits between a key press and the next screen, so these are what the player waits.
//
// Every iteration starts from a freshly loaded base font of its own name, so nothing already made
// can be reused and each timed call really renders all 512 glyphs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gfx/display.h"
#include "text/font.h"
#include "text/text.h"

namespace {

const char *const gamefonts[] = {":scale=250%", ":scale=200%", ":scale=71%", ":bold:scale=80%", ":italic"};

unsigned char *filebytes = nullptr;
size_t filesize = 0;
int serial = 0;

// A new base font from font.dat, named uniquely; returns its name.
std::string freshbase()
{
    if (!filebytes) {
        colourmode = 4;
        filebytes = readwholefile(TESSARY_BUILD_DIR "/font.dat", &filesize);
        if (!filebytes) {
            std::fprintf(stderr, "font.dat is missing: build the datafiles target first\n");
            std::exit(1);
        }
    }
    std::string name = "unitscale" + std::to_string(++serial);
    buildfont(filebytes, filesize, name.c_str());
    return name;
}

std::string normalspec(const std::string &base, int height)
{
    char spec[64];
    std::snprintf(spec, sizeof spec, ":scale=%lg", height / 700.0);
    return base + spec;
}

// derivefont of "normal" from the glyph file, as start-up does.
void StartupNormal(benchmark::State &state)
{
    int height = (int)state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        std::string base = freshbase();
        std::string normal = "normal" + std::to_string(serial);
        state.ResumeTiming();
        derivefont(normalspec(base, height).c_str(), normal.c_str());
    }
}

// findfont for one of the game's specifications, with "normal" of that height current.
void GameFont(benchmark::State &state)
{
    int height = (int)state.range(0);
    const char *spec = gamefonts[state.range(1)];
    state.SetLabel(spec);
    for (auto _ : state) {
        state.PauseTiming();
        std::string base = freshbase();
        std::string normal = "normal" + std::to_string(serial);
        derivefont(normalspec(base, height).c_str(), normal.c_str());
        setfont(normal.c_str());
        FontSpec request = parsefontspec(spec);
        state.ResumeTiming();
        benchmark::DoNotOptimize(findfont(request));
    }
}

} // namespace

BENCHMARK(StartupNormal)->Arg(1080)->Arg(2160)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(GameFont)
    ->ArgsProduct({{1080, 2160}, {0, 1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

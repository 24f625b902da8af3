// The real window's present path: milliseconds to show one bank of the display's largest mode,
// through the window surface and through a streaming texture, unpaced (the bare cost) and paced
// (what the game sees: one frame per refresh, with the processor idle in between).
// Runs on whatever SDL finds: under Xvfb (DISPLAY set) at the screen's size, or SDL's dummy driver.
#include "platform/platform.h"
#include "platform/realwindow.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool ready = false;
PlatformMode largest{0, 0};

void opendisplay()
{
    if (ready)
        return;
    if (!std::getenv("DISPLAY"))
        setenv("SDL_VIDEODRIVER", "dummy", 0);
    platformregisterclass("bench");
    platformmakewindow("bench", 0, 0, "bench");
    platformcreatedisplay("bench");
    for (int32_t i = 0; i < platformmodecount(); i++) {
        PlatformMode m = platformmode(i);
        if (m.width > largest.width || (m.width == largest.width && m.height > largest.height))
            largest = m;
    }
    platformcooperate(true, "bench");
    platformsetmode(largest.width, largest.height, 4, "bench");
    ready = true;
}

void present(benchmark::State &state, const char *path, bool paced)
{
    opendisplay();
    platformusepresentpath(path);
    platformpacing(paced);
    int32_t primary = 0, bank = 0;
    if (platformcreateprimary(&primary, "bench") || platformcreatebank(largest.width, largest.height, &bank, "bench")) {
        state.SkipWithError("no display");
        return;
    }
    unsigned char *pixels;
    int32_t pitch;
    platformlock(bank, &pixels, &pitch, "bench");
    for (int32_t y = 0; y < largest.height; y++)
        std::memset(pixels + size_t(y) * size_t(pitch), y & 0xFF, size_t(pitch));
    platformunlock(bank, "bench");
    for (auto _ : state)
        if (platformblit(bank, primary, "bench")) {
            state.SkipWithError("present failed");
            break;
        }
    state.SetLabel(std::to_string(largest.width) + "x" + std::to_string(largest.height) + " " + platformpresentpath());
    platformrelease(bank);
    platformrelease(primary);
}

} // namespace

BENCHMARK_CAPTURE(present, surface, "surface", false)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(present, renderer, "renderer", false)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(present, surface_paced, "surface", true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_CAPTURE(present, renderer_paced, "renderer", true)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

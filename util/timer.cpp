#include "util/timer.h"

#include <cmath>
#include <ctime>

namespace {

double monotonicseconds()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

double inittimer()
{
    gettime = monotonicseconds;
    return gettime();
}

// The same linear congruential recurrence as the classic C library rand, 15 bits out. Per thread, so
// games re-played side by side each draw their own pieces.
thread_local uint32_t randomstate = 1;

} // namespace

double (*gettime)() = inittimer;

uint32_t tickcount()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

void seedrandom(uint32_t seed) { randomstate = seed; }
uint32_t randomseednow() { return randomstate; }

int nextrandom()
{
    randomstate = randomstate * 1103515245u + 12345u;
    return (int)((randomstate >> 16) & 0x7FFF);
}

double randuniform(double x)
{
    int r1 = nextrandom();
    int r2 = nextrandom();
    return ((r1 / 32768.0 + r2) / 32768.0) * x;
}

int32_t randbelow(int32_t n)
{
    int32_t i = (int32_t)std::floor(randuniform(n));
    if (i >= n)
        return n - 1 < 0 ? 0 : n - 1;
    return i;
}

double dmax(double a, double b) { return a > b ? a : b; }
double dpos(double a) { return a >= 0.0 ? a : 0.0; }

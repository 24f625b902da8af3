// Measuring sound in tests: the strongest frequency of a stretch of samples.
#pragma once
#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace soundtest {

// The strongest frequency of count samples at rate, in Hz: the largest bin of a Hann-windowed,
// zero-padded FFT, refined between its neighbours.
inline double strongestfrequency(const float *samples, size_t count, double rate)
{
    if (count < 4)
        return 0.0;
    size_t n = 1;
    while (n < 2 * count || n < 32768)
        n *= 2;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < count; i++)
        a[i] = samples[i] * (0.5 - 0.5 * std::cos(2 * M_PI * (double)i / (double)(count - 1)));
    for (size_t i = 1, j = 0; i < n; i++) { // bit-reversed order
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w = std::polar(1.0, -2 * M_PI / (double)len);
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> t = 1;
            for (size_t k = 0; k < len / 2; k++, t *= w) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * t;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    size_t best = 1;
    for (size_t k = 2; k < n / 2 - 1; k++)
        if (std::abs(a[k]) > std::abs(a[best]))
            best = k;
    double l = std::abs(a[best - 1]), m = std::abs(a[best]), r = std::abs(a[best + 1]);
    double shift = l - 2 * m + r != 0.0 ? 0.5 * (l - r) / (l - 2 * m + r) : 0.0;
    return ((double)best + shift) * rate / (double)n;
}

inline double strongestfrequency(const std::vector<float> &wave, double rate)
{
    return strongestfrequency(wave.data(), wave.size(), rate);
}

} // namespace soundtest

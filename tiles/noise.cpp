// The FFT and the random noise fields built with it.
#include "tiles/noise.h"

#include "gfx/display.h"
#include "text/text.h"
#include "util/timer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr double twopi = 6.283185307179586476925286766559;

bool poweroftwo(int32_t n) { return n >= 0 && ((uint32_t)n & ((uint32_t)n - 1)) == 0; }

void complain()
{
    drawtext(screenwidth / 3, screenheight / 3, 0, "Some moron called this with a non-power-of-two-sized array",
             0x00000c);
}

// The two count words sit in front of the row table.
uintptr_t *countwords(Array2D array) { return reinterpret_cast<uintptr_t *>(array) - 2; }

} // namespace

Array2D newarray2d(int32_t rows, int32_t columns)
{
    if (rows < 0)
        rows = 0;
    if (columns < 0)
        columns = 0;
    uintptr_t *block = (uintptr_t *)std::malloc((2 + (size_t)rows) * sizeof(uintptr_t));
    block[0] = (uintptr_t)rows;
    block[1] = (uintptr_t)columns;
    Array2D table = reinterpret_cast<Array2D>(block + 2);
    for (int32_t r = 0; r < rows; r++)
        table[r] = (double *)std::malloc((size_t)columns * sizeof(double));
    return table;
}

void freearray2d(Array2D array)
{
    if (!array)
        return;
    for (int32_t r = array2drows(array) - 1; r >= 0; r--)
        std::free(array[r]);
    std::free(countwords(array));
}

int32_t array2drows(Array2D array) { return (int32_t)countwords(array)[0]; }
int32_t array2dcolumns(Array2D array) { return (int32_t)countwords(array)[1]; }

void fft(int32_t n, bool inverse, const double *realin, const double *imagin, double *realout, double *imagout)
{
    if (!poweroftwo(n)) {
        complain();
        return;
    }
    int bits = 0;
    while (n >= 2 && !((n >> bits) & 1))
        bits++;

    // Decimation in time: the input goes into the output in bit-reversed order, then the butterflies
    // work in place.
    for (int32_t i = 0; i < n; i++) {
        int32_t r = 0;
        for (int b = 0; b < bits; b++)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        realout[r] = realin[i];
        imagout[r] = imagin ? imagin[i] : 0.0;
    }

    // The factors e^(-i theta m) come from the recurrence x[m] = 2 cos(theta) x[m-1] - x[m-2], started
    // at m = -2 and -1, so a stage costs only four sines and cosines. Every block of a stage runs the
    // same recurrence, so it is run once per stage and its values reused.
    double angle = inverse ? twopi : -twopi;
    std::vector<double> factors((size_t)n);
    double *wr = factors.data(), *wi = factors.data() + n / 2;
    for (int32_t size = 2; size <= n; size *= 2) {
        int32_t half = size / 2;
        double theta = angle / size;
        double twocos = 2.0 * std::cos(theta);
        double r2 = std::cos(2.0 * theta), r1 = std::cos(theta);
        double i2 = std::sin(2.0 * theta), i1 = std::sin(theta);
        for (int32_t m = 0; m < half; m++) {
            double r0 = twocos * r1 - r2;
            double i0 = twocos * i1 - i2;
            wr[m] = r0;
            wi[m] = i0;
            r2 = r1;
            r1 = r0;
            i2 = i1;
            i1 = i0;
        }
        for (int32_t start = 0; start < n; start += size) {
            double *pr = realout + start, *pi = imagout + start;
            double *qr = pr + half, *qi = pi + half;
            for (int32_t m = 0; m < half; m++) {
                double tr = wr[m] * qr[m] - wi[m] * qi[m];
                double ti = wr[m] * qi[m] + wi[m] * qr[m];
                qr[m] = pr[m] - tr;
                qi[m] = pi[m] - ti;
                pr[m] = pr[m] + tr;
                pi[m] = pi[m] + ti;
            }
        }
    }

    if (inverse) {
        double scale = 1.0 / n;
        for (int32_t i = 0; i < n; i++) {
            realout[i] *= scale;
            imagout[i] *= scale;
        }
    }
}

void fft2d(int32_t rows, int32_t columns, bool inverse, Array2D realin, Array2D imagin, Array2D realout,
           Array2D imagout)
{
    // A bad length would leave rows or columns untransformed: complain once and write nothing.
    if (!poweroftwo(rows) || !poweroftwo(columns)) {
        complain();
        return;
    }
    Array2D tempreal = newarray2d(rows, columns), tempimag = newarray2d(rows, columns);
    for (int32_t r = rows - 1; r >= 0; r--) {
        // A row of zeros transforms to zeros. Noise spectra are mostly such rows: only their few
        // lowest frequencies carry energy.
        bool zero = true;
        for (int32_t c = 0; c < columns && zero; c++)
            zero = realin[r][c] == 0 && (!imagin || imagin[r][c] == 0);
        if (zero) {
            std::fill(tempreal[r], tempreal[r] + columns, 0.0);
            std::fill(tempimag[r], tempimag[r] + columns, 0.0);
            continue;
        }
        fft(columns, inverse, realin[r], imagin ? imagin[r] : nullptr, tempreal[r], tempimag[r]);
    }

    std::vector<double> buffers(4 * (size_t)rows);
    double *inr = buffers.data(), *ini = inr + rows, *outr = ini + rows, *outi = outr + rows;
    for (int32_t c = columns - 1; c >= 0; c--) {
        for (int32_t r = 0; r < rows; r++) {
            inr[r] = tempreal[r][c];
            ini[r] = tempimag[r][c];
        }
        fft(rows, inverse, inr, ini, outr, outi);
        for (int32_t r = 0; r < rows; r++) {
            realout[r][c] = outr[r];
            imagout[r][c] = outi[r];
        }
    }
    freearray2d(tempimag);
    freearray2d(tempreal);
}

Array2D noisefield(int32_t n, const double *profile)
{
    Array2D specreal = newarray2d(n, n), specimag = newarray2d(n, n);
    Array2D realresult = newarray2d(n, n), imagresult = newarray2d(n, n);

    // The array's corner, at distance sqrt(2) * half from the centre, maps just below the profile's
    // last entry, so the interpolation stays inside it.
    int32_t half = n / 2;
    double scale = half > 0 ? (n - 1.0001) / (std::sqrt(2.0) * half) : 0.0;
    for (int32_t i = 0; i < n; i++) {
        for (int32_t j = 0; j < n; j++) {
            int32_t distance2 = (i - half) * (i - half) + (j - half) * (j - half);
            double t = std::sqrt((double)distance2) * scale;
            int32_t k = (int32_t)std::floor(t);
            double f = t - k;
            double next = k + 1 < n ? profile[k + 1] : 0.0;
            double amplitude = (1 - f) * profile[k] + f * next;
            double phase = randuniform(twopi);
            // XOR with half moves the profile's centre to element (0, 0), the zero frequency.
            // Every element draws its phase, but a silent one needs no sine and cosine.
            bool silent = amplitude == 0;
            specreal[i ^ half][j ^ half] = silent ? 0.0 : std::cos(phase) * amplitude;
            specimag[i ^ half][j ^ half] = silent ? 0.0 : std::sin(phase) * amplitude;
        }
    }
    fft2d(n, n, false, specreal, specimag, realresult, imagresult);
    freearray2d(specreal);
    freearray2d(specimag);
    freearray2d(imagresult);
    return realresult;
}

// The FFT against a direct transform, the 2-D transform, and the noise fields built with them.
#include "tiles/noise.h"

#include "gfx/display.h"
#include "gfx/draw.h"
#include "gfx/blend.h"
#include "text/text.h"
#include "util/timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

using Complex = std::complex<double>;
constexpr double pi = 3.14159265358979323846;

// The transform written out: forward X[k] = sum x[m] e^(+2 pi i k m / n), inverse with the opposite
// sign and a factor 1/n.
std::vector<Complex> directdft(const std::vector<Complex> &x, bool inverse)
{
    size_t n = x.size();
    std::vector<Complex> out(n);
    double sign = inverse ? -1 : 1;
    for (size_t k = 0; k < n; k++) {
        Complex sum = 0;
        for (size_t m = 0; m < n; m++)
            sum += x[m] * std::polar(1.0, sign * 2 * pi * (double)((k * m) % n) / (double)n);
        out[k] = inverse ? sum / (double)n : sum;
    }
    return out;
}

// Splits x into separate real and imaginary arrays for fft and joins the result back into complex
// values; with realonly a null imaginary input is passed.
std::vector<Complex> runfft(const std::vector<Complex> &x, bool inverse, bool realonly = false)
{
    int32_t n = (int32_t)x.size();
    std::vector<double> re(n), im(n), outre(n), outim(n);
    for (int32_t i = 0; i < n; i++) {
        re[i] = x[i].real();
        im[i] = x[i].imag();
    }
    fft(n, inverse, re.data(), realonly ? nullptr : im.data(), outre.data(), outim.data());
    std::vector<Complex> out(n);
    for (int32_t i = 0; i < n; i++)
        out[i] = {outre[i], outim[i]};
    return out;
}

// Draws uniform values in [-1, 1); with realonly the imaginary parts stay 0 and only one draw is
// made per element.
std::vector<Complex> randomsignal(size_t n, std::mt19937 &generator, bool realonly = false)
{
    std::uniform_real_distribution<double> d(-1, 1);
    std::vector<Complex> x(n);
    for (Complex &c : x)
        c = {d(generator), realonly ? 0.0 : d(generator)};
    return x;
}

// An ASSERT in this void helper ends only the helper at the first mismatch, not the calling test.
void expectnear(const std::vector<Complex> &a, const std::vector<Complex> &b, double tolerance)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) {
        ASSERT_NEAR(a[i].real(), b[i].real(), tolerance) << "index " << i;
        ASSERT_NEAR(a[i].imag(), b[i].imag(), tolerance) << "index " << i;
    }
}

// A screen in memory for the one routine here that draws.
struct MemoryScreen {
    // Points the drawing globals at this buffer: 4 bytes per pixel, a pitch of w × 4, and shadow
    // and back buffers that share it. Text drawn by fft therefore lands here, where the test can
    // count it.
    std::vector<unsigned char> pixels;
    MemoryScreen(int32_t w, int32_t h)
    {
        pixels.assign((size_t)w * h * 4, 0);
        screenwidth = w;
        screenheight = h;
        colourmode = 4;
        shadpixels = backpixels = pixels.data();
        shadpitch = backpitch = w * 4;
        setdrawtable();
        setblendroutines();
    }
    // The globals are cleared before the vector is freed, so they do not keep pointing at freed
    // memory.
    ~MemoryScreen() { shadpixels = backpixels = nullptr; }
};

} // namespace

TEST(Fft, MatchesTheDirectTransformBothWays)
{
    std::mt19937 generator(5);
    // The lengths are powers of two from 1 to 1024, and the tolerance grows with n because
    // rounding error builds up over longer sums.
    for (size_t n : {1, 2, 4, 8, 16, 64, 256, 1024}) {
        for (bool inverse : {false, true}) {
            SCOPED_TRACE(testing::Message() << "n " << n << (inverse ? " inverse" : " forward"));
            std::vector<Complex> x = randomsignal(n, generator);
            expectnear(runfft(x, inverse), directdft(x, inverse), 1e-12 * (double)n);
            // An absent imaginary input counts as zeros.
            std::vector<Complex> real = randomsignal(n, generator, true);
            expectnear(runfft(real, inverse, true), directdft(real, inverse), 1e-12 * (double)n);
        }
        std::vector<Complex> x = randomsignal(n, generator);
        // Forward then inverse must give x back, which checks that the 1/n factor sits in the
        // inverse only.
        expectnear(runfft(runfft(x, false), true), x, 1e-13 * (double)n);
    }
}

TEST(Fft, SmallCases)
{
    // An impulse at 0 transforms to all ones, and the ones transform back to the impulse with the
    // 1/8 factor.
    expectnear(runfft({1, 0, 0, 0, 0, 0, 0, 0}, false), std::vector<Complex>(8, 1), 1e-15);
    expectnear(runfft(std::vector<Complex>(8, 1), true), {1, 0, 0, 0, 0, 0, 0, 0}, 1e-15);
    // An impulse at 1 gives X[k] = e^(+2πik/4) = 1, i, -1, -i, which confirms the positive forward
    // sign; the inverse conjugates and divides by 4.
    expectnear(runfft({0, 1, 0, 0}, false), {1, Complex(0, 1), -1, Complex(0, -1)}, 1e-15);
    expectnear(runfft({0, 1, 0, 0}, true), {0.25, Complex(0, -0.25), -0.25, Complex(0, 0.25)}, 1e-15);
}

TEST(Fft, OtherLengthsWriteNothingAndComplainOnScreen)
{
    MemoryScreen screen(640, 480);
    // A font must be loaded for the complaint to be drawn.
    loadfont(TESSARY_BUILD_DIR "/font.dat", "unitscale");
    setfont("unitscale");
    // Length 6 is not a power of two. The outputs are filled with 7.0, so any write to them would
    // show.
    std::vector<double> in(6, 1.0), re(6, 7.0), im(6, 7.0);
    fft(6, false, in.data(), nullptr, re.data(), im.data());
    EXPECT_EQ(re, std::vector<double>(6, 7.0));
    EXPECT_EQ(im, std::vector<double>(6, 7.0));
    size_t lit = 0;
    for (unsigned char b : screen.pixels)
        lit += b != 0;
    EXPECT_GT(lit, 0u) << "the complaint was drawn";
}

TEST(Fft, TwoDimensionalMatchesRowsThenColumns)
{
    const int32_t rows = 4, columns = 8;
    std::mt19937 generator(9);
    std::uniform_real_distribution<double> d(-1, 1);
    Array2D re = newarray2d(rows, columns), im = newarray2d(rows, columns);
    Array2D outre = newarray2d(rows, columns), outim = newarray2d(rows, columns);
    EXPECT_EQ(array2drows(re), rows);
    EXPECT_EQ(array2dcolumns(re), columns);
    for (int32_t r = 0; r < rows; r++)
        for (int32_t c = 0; c < columns; c++)
            re[r][c] = d(generator), im[r][c] = d(generator);
    for (bool inverse : {false, true}) {
        fft2d(rows, columns, inverse, re, im, outre, outim);
        // The inverse divides by rows × columns = 32, and each axis keeps its own fraction, k r /
        // rows and l c / columns.
        double sign = inverse ? -1 : 1, scale = inverse ? 1.0 / (rows * columns) : 1.0;
        for (int32_t k = 0; k < rows; k++) {
            for (int32_t l = 0; l < columns; l++) {
                Complex sum = 0;
                for (int32_t r = 0; r < rows; r++)
                    for (int32_t c = 0; c < columns; c++)
                        sum += Complex(re[r][c], im[r][c]) *
                               std::polar(1.0, sign * 2 * pi * ((double)k * r / rows + (double)l * c / columns));
                // The reference is built from re and im after the call, so the test also needs
                // fft2d to leave its inputs as they were.
                ASSERT_NEAR(outre[k][l], sum.real() * scale, 1e-12);
                ASSERT_NEAR(outim[k][l], sum.imag() * scale, 1e-12);
            }
        }
    }
    freearray2d(re);
    freearray2d(im);
    freearray2d(outre);
    freearray2d(outim);
}

TEST(NoiseField, DrawsOnePhasePerElement)
{
    // n × n randuniform calls after seed 77 give the expected next value, so noisefield must
    // consume exactly one draw per element.
    for (int32_t n : {4, 32, 128}) {
        SCOPED_TRACE(n);
        std::vector<double> profile(n, 0.0);
        // Only frequencies 1 to 4 carry energy, and the k < n test keeps the loop inside the n = 4
        // profile.
        for (int k = 1; k <= 4 && k < n; k++)
            profile[k] = 1.0 / k;
        seedrandom(77);
        for (int32_t i = 0; i < n * n; i++)
            randuniform(1.0);
        int after = nextrandom();
        seedrandom(77);
        Array2D field = noisefield(n, profile.data());
        EXPECT_EQ(nextrandom(), after);
        freearray2d(field);
    }
}

TEST(NoiseField, ZeroAndConstantProfiles)
{
    const int32_t n = 16, half = n / 2;
    std::vector<double> profile(n, 0.0);
    seedrandom(3);
    // With every amplitude 0 the field must be exactly 0.
    Array2D zero = noisefield(n, profile.data());
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++)
            ASSERT_EQ(zero[i][j], 0.0);
    freearray2d(zero);

    // Only the zero frequency carries energy: its phase is the one drawn for the centre element.
    profile[0] = 2.5;
    seedrandom(4);
    double phase = 0;
    // Draws run in row-major order, so the centre element (8, 8) of a 16 × 16 field takes draw 8 ×
    // 16 + 8 = 136, the 137th. The loop keeps that last value.
    for (int32_t i = 0; i <= half * n + half; i++)
        phase = randuniform(2 * pi);
    seedrandom(4);
    Array2D constant = noisefield(n, profile.data());
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < n; j++)
            ASSERT_NEAR(constant[i][j], 2.5 * std::cos(phase), 1e-12);
    freearray2d(constant);
}

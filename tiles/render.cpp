// Rendering gem and wall tiles: a height field, its normals, the sky reflection, a highlight and the
// body colour, at twice the resolution and averaged down.
#include "tiles/render.h"

#include "tiles/noise.h"

#include <cmath>
#include <vector>

bool colourblind = false;

namespace {

// Subsamples per pixel in each direction.
constexpr int S = 2;

// The sky colour seen along a normal, as 0xRRGGBB.
uint32_t skycolour(float x, float y)
{
    int32_t colour = sampleimage(skysphere, x, y);
    if (skysphere.bytesperpixel == 1 && colour >= 0 && skysphere.palette) {
        const unsigned char *entry = skysphere.palette + 4 * colour;
        colour = entry[2] << 16 | entry[1] << 8 | entry[0];
    }
    return colour < 0 ? missingskycolour : (uint32_t)colour;
}

// The colourblind pattern of detail level d at subsample (x, y): 1 light, 0 dark.
float pattern(int d, int x, int y, int sw, int sh)
{
    double cx = (sw - 1) / 2.0, cy = (sh - 1) / 2.0;
    double dx = std::fabs(x - cx), dy = std::fabs(y - cy);
    switch (d) {
    case 1: return x <= sh - y;                                  // light upper-left triangle
    case 2: return dx * dx + dy * dy >= sw / 4.0 * (sw / 4.0);   // dark central disc
    case 3: return y <= sh / 2.0;                                // light upper half
    case 4: return dx >= sw / 6.0;                               // dark vertical band
    case 5: return dx + dy >= sw / 2.0;                          // dark diamond
    case 6: return dx >= sw / 10.0 && dy >= sh / 10.0;           // dark cross
    case 7: return 1;                                            // white
    default: return 0;                                           // black
    }
}

} // namespace

int32_t imagepixel(Image image, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || (uint32_t)x >= image.width || (uint32_t)y >= image.height)
        return -1;
    size_t i = (size_t)x + (size_t)y * image.width;
    if (image.bytesperpixel == 1)
        return image.pixels[i];
    if (image.bytesperpixel == 3) {
        const unsigned char *p = image.pixels + 3 * i;
        return p[0] | p[1] << 8 | p[2] << 16;
    }
    return -2;
}

int32_t sampleimage(Image image, float x, float y)
{
    if (image.bytesperpixel == 1) {
        float nx = std::floor(x + 0.5f), ny = std::floor(y + 0.5f);
        if (!(nx >= 0 && ny >= 0 && nx < (float)image.width && ny < (float)image.height))
            return -1;
        return imagepixel(image, (int32_t)nx, (int32_t)ny);
    }
    if (image.bytesperpixel != 3 && image.bytesperpixel != 4)
        return -2;
    // The comparisons also turn away NaN before any conversion to an integer.
    if (!(x >= 0 && y >= 0 && x < (float)image.width && y < (float)image.height))
        return -1;
    uint32_t ix = (uint32_t)x, iy = (uint32_t)y;
    if (ix >= image.width || iy >= image.height)
        return -1;
    uint32_t ix1 = ix + 1 < image.width ? ix + 1 : image.width - 1;
    uint32_t iy1 = iy + 1 < image.height ? iy + 1 : image.height - 1;
    float fx = x - (float)ix, fy = y - (float)iy;
    size_t bpp = image.bytesperpixel, pitch = (size_t)image.width * bpp;
    const unsigned char *p00 = image.pixels + iy * pitch + ix * bpp, *p10 = image.pixels + iy * pitch + ix1 * bpp;
    const unsigned char *p01 = image.pixels + iy1 * pitch + ix * bpp, *p11 = image.pixels + iy1 * pitch + ix1 * bpp;
    int32_t result = 0;
    for (int b = 2; b >= 0; b--) {
        float value = (p00[b] * (1 - fx) + p10[b] * fx) * (1 - fy) + (p01[b] * (1 - fx) + p11[b] * fx) * fy + 0.49f;
        result = result << 8 | (int32_t)value;
    }
    return result;
}

Tile *rendertile(int32_t width, int32_t height, float red, float green, float blue, int32_t variant)
{
    int32_t w = width < 0 ? 0 : width, h = height < 0 ? 0 : height;
    Tile *tile = new Tile[(size_t)w * h * 3 + 2]();
    tile[0] = (Tile)w;
    tile[1] = (Tile)h;
    if (w < 1 || h < 1)
        return tile;
    int shape = variant % 100, detail = variant / 100;
    int sw = S * w, sh = S * h;
    int fieldwidth = sw + 2, fieldheight = sh + 2;

    // Noise about twice the subsample grid, so its longest waves span the whole tile.
    int32_t n = 1024;
    while (n > sw && n > sh)
        n /= 2;
    n *= 2;
    std::vector<double> spectrum((size_t)n, 0.0);
    for (int i = 1; i <= detail + 2 && i < n; i++)
        spectrum[i] = 1.0 / i;
    Array2D noise = noisefield(n, spectrum.data());

    // Scale without shifting: 0 stays 0, and the values then span at most 1.
    double lo = 0, hi = 0;
    for (int32_t i = 0; i < n; i++) {
        for (int32_t j = 0; j < n; j++) {
            double v = noise[i][j];
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
    }
    double range = hi - lo;
    if (range > 0)
        for (int32_t i = 0; i < n; i++)
            for (int32_t j = 0; j < n; j++)
                noise[i][j] /= range;

    // The height field has one sample more than the subsample grid on every side.
    std::vector<float> field((size_t)fieldwidth * fieldheight);
    auto H = [&](int x, int y) -> float & { return field[(size_t)y * fieldwidth + x]; };
    for (int x = sw + 1; x >= 0; x--) {
        for (int y = sh + 1; y >= 0; y--) {
            float u = (float)x / (float)(sw + 1), v = (float)y / (float)(sh + 1);
            if (shape == 1) {
                // A flat block with sloped sides and four round dimples.
                float m = std::fmin(std::fmin(u, 1 - u), std::fmin(v, 1 - v));
                float base = std::fmin(1.0f, 7 * m);
                float du = std::fabs(2 * u - 1) - 0.5f, dv = std::fabs(2 * v - 1) - 0.5f;
                H(x, y) = du * du + dv * dv < 0.02f ? base - 0.1f : base;
            } else {
                // A dome, 0 on the border, with the noise as relief.
                float a = u * (1 - u), b = v * (1 - v);
                H(x, y) = (float)(std::pow(8 * a * b, 0.4) * (1 + 0.25 * noise[x][y]));
            }
        }
    }
    freearray2d(noise);

    float skyright = (float)skysphere.width - 1, skybottom = (float)skysphere.height - 1;
    bool patterned = colourblind && shape == 0 && detail >= 0 && detail <= 7;
    for (int X = sw - 1; X >= 0; X--) {
        for (int Y = sh - 1; Y >= 0; Y--) {
            float c = H(X + 1, Y + 1);
            float gx = 0.5f * w * (H(X + 2, Y + 1) - H(X, Y + 1));
            float gy = 0.5f * h * (H(X + 1, Y + 2) - H(X + 1, Y));
            float k = 1 / std::sqrt(gx * gx + gy * gy + 1);
            float nx = gx * k, ny = gy * k, nz = k;

            // The sky seen in the mirror direction; the normal's x runs across the picture mirrored.
            uint32_t colour = skycolour((0.5f + 0.5f * nx) * skyright, (0.5f - 0.5f * ny) * skybottom);
            float er = (colour >> 16) / 255.0f, eg = ((colour >> 8) & 255) / 255.0f, eb = (colour & 255) / 255.0f;
            // A slightly warm highlight towards the upper left.
            float s = 0.4f / ((nx - 0.4f) * (nx - 0.4f) + (ny - 0.9f) * (ny - 0.9f) + (nz - 0.7f) * (nz - 0.7f));
            er += s;
            eg += s;
            eb += 0.8f * s;

            float body[3] = {blue, green, red};
            if (patterned)
                body[0] = body[1] = body[2] = pattern(detail, X, Y, sw, sh);
            float environment[3] = {eb, eg, er};
            Tile *pixel = tile + 2 + 3 * ((size_t)(X / S) + (size_t)(Y / S) * w);
            for (int ch = 0; ch < 3; ch++) {
                float value = std::fmax(0.0f, std::fmin(1.0f, c * body[ch] + 0.2f * environment[ch]));
                // Each subsample adds its quarter truncated, so a fully lit channel ends at 252.
                pixel[ch] = (Tile)(int)(pixel[ch] + 255.4 * value / S / S);
            }
        }
    }
    return tile;
}

// Makes skysphere.bmp, the surroundings the gems reflect: makesky <output file>.
//
// The renderer looks a surface normal up in this picture: the normal's x runs across the width and
// its y up the height, with left and right mirrored (a gem's left flank reads the picture's right
// side). So the top is open sky, the bottom the ground, and the warm sun that should glint on a gem's
// upper left sits towards the picture's upper right, next to where the renderer puts its own highlight.
// Only the disc inside the square is ever seen (a normal never has x^2 + y^2 > 1); the corners just
// continue the picture. The picture is computed, not random, so every build writes the same file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int side = 256;

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

struct Colour {
    double r, g, b;
};

Colour mix(Colour a, Colour b, double t)
{
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

double smooth(double t)
{
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return t * t * (3 - 2 * t);
}

// A fixed hash of a lattice point to 0..1, the seed of the cloud texture.
double lattice(int x, int y)
{
    uint32_t h = (uint32_t)x * 374761393u + (uint32_t)y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

double valuenoise(double x, double y)
{
    int ix = (int)std::floor(x), iy = (int)std::floor(y);
    double fx = smooth(x - ix), fy = smooth(y - iy);
    double top = lattice(ix, iy) + (lattice(ix + 1, iy) - lattice(ix, iy)) * fx;
    double bottom = lattice(ix, iy + 1) + (lattice(ix + 1, iy + 1) - lattice(ix, iy + 1)) * fx;
    return top + (bottom - top) * fy;
}

// Soft cumulus: a few octaves of value noise, thresholded gently.
double clouds(double x, double y)
{
    double sum = 0, amplitude = 0.5, frequency = 3;
    for (int octave = 0; octave < 5; octave++) {
        sum += amplitude * valuenoise(x * frequency + 17 * octave, y * frequency * 1.6 + 5 * octave);
        amplitude *= 0.5;
        frequency *= 2;
    }
    return smooth((sum - 0.45) / 0.35);
}

// The colour seen along a mirror normal (nx to the viewer's left, ny up).
Colour surroundings(double nx, double ny)
{
    const Colour zenith = {70, 130, 235}, skyhaze = {185, 215, 250}, horizon = {235, 238, 240};
    const Colour nearground = {120, 110, 95}, farground = {45, 42, 40};
    const Colour cloudlit = {255, 255, 255}, cloudshade = {175, 185, 205};
    const Colour sun = {255, 180, 90};
    const double horizonline = -0.3;

    double elevation = ny - horizonline;
    Colour c;
    if (elevation >= 0) {
        double t = elevation / (1 - horizonline);
        c = mix(horizon, skyhaze, smooth(t * 3));
        c = mix(c, zenith, smooth((t - 0.25) / 0.75));
        // Clouds thin out towards the zenith and flatten towards the horizon.
        double amount = clouds(nx * 0.9, ny * 0.9) * (1 - 0.6 * t) * smooth(elevation / 0.08);
        Colour cloud = mix(cloudshade, cloudlit, 0.5 + 0.5 * ny);
        c = mix(c, cloud, 0.75 * amount);
    } else {
        double t = -elevation / (1 + horizonline);
        c = mix(nearground, farground, smooth(t * 1.5));
        // A hazy horizon rather than a hard line.
        c = mix(horizon, c, smooth(-elevation / 0.06));
        // A faint pattern of fields so the ground is not a flat blur.
        double grain = valuenoise(nx * 9 + 40, ny * 5 + 40) - 0.5;
        c = mix(c, Colour{c.r * 1.25, c.g * 1.3, c.b * 1.1}, 0.5 + grain);
    }

    // The sun: a warm core and a wide glow, up and to the viewer's left (the picture's upper right).
    double dx = nx - 0.58, dy = ny - 0.3;
    double distance2 = dx * dx + dy * dy;
    double glow = 0.85 * std::exp(-distance2 / 0.03) + 0.4 * std::exp(-distance2 / 0.15);
    c = mix(c, sun, glow);
    return c;
}

unsigned char channel(double v)
{
    v = std::floor(v + 0.5);
    return (unsigned char)(v < 0 ? 0 : v > 255 ? 255 : v);
}

void put32(std::vector<unsigned char> &out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out[at + i] = (unsigned char)(v >> (8 * i));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makesky <output.bmp>\n");
        return 2;
    }

    // A 24-bit bitmap with a 40-byte information header; 256 * 3 bytes per row needs no padding.
    const uint32_t rowbytes = side * 3, pixelbytes = rowbytes * side, offset = 54;
    std::vector<unsigned char> file(offset + pixelbytes, 0);
    file[0] = 'B';
    file[1] = 'M';
    put32(file, 2, offset + pixelbytes);
    put32(file, 10, offset);
    put32(file, 14, 40);
    put32(file, 18, side);
    put32(file, 22, side);
    file[26] = 1;  // planes
    file[28] = 24; // bits per pixel
    put32(file, 34, pixelbytes);
    put32(file, 38, 2835); // 72 dots per inch
    put32(file, 42, 2835);

    for (int y = 0; y < side; y++) {
        // The file stores the bottom row first.
        unsigned char *row = file.data() + offset + (size_t)(side - 1 - y) * rowbytes;
        double ny = 1 - 2.0 * y / (side - 1);
        for (int x = 0; x < side; x++) {
            double nx = 2.0 * x / (side - 1) - 1;
            Colour c = surroundings(nx, ny);
            row[3 * x] = channel(c.b);
            row[3 * x + 1] = channel(c.g);
            row[3 * x + 2] = channel(c.r);
        }
    }

    std::unique_ptr<FILE, FileCloser> out(std::fopen(argv[1], "wb"));
    if (!out || std::fwrite(file.data(), 1, file.size(), out.get()) != file.size()) {
        std::fprintf(stderr, "makesky: cannot write %s\n", argv[1]);
        return 1;
    }
    if (std::fclose(out.release()) != 0) {
        std::fprintf(stderr, "makesky: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

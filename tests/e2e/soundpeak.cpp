// Reads what the game wrote to SDL's disk audio driver (16-bit little-endian stereo at 48 kHz) and
// prints, for every stretch of 170 ms that is not silent, its start in seconds, its strongest
// frequency in Hz and its loudness (RMS, full scale 1). The last line gives the length in seconds
// and the seconds of exact silence at the end.
// Usage: e2e_soundpeak <raw file>
#include "../sound_measure.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <raw file>\n", argv[0]);
        return 2;
    }
    std::FILE *f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    constexpr double rate = 48000;
    std::vector<float> mono;
    unsigned char frame[4];
    while (std::fread(frame, 1, 4, f) == 4) {
        int16_t l = (int16_t)(frame[0] | frame[1] << 8), r = (int16_t)(frame[2] | frame[3] << 8);
        mono.push_back((float)((l + r) / 65536.0));
    }
    std::fclose(f);

    constexpr size_t window = 8192, hop = 4096;
    for (size_t at = 0; at + window <= mono.size(); at += hop) {
        double sum = 0;
        for (size_t i = at; i < at + window; i++)
            sum += (double)mono[i] * mono[i];
        double rms = std::sqrt(sum / window);
        if (rms > 0.001)
            std::printf("%.3f %.1f %.4f\n", at / rate, soundtest::strongestfrequency(&mono[at], window, rate), rms);
    }
    size_t quiet = 0;
    while (quiet < mono.size() && mono[mono.size() - 1 - quiet] == 0.0f)
        quiet++;
    std::printf("length %.3f silent-end %.3f\n", mono.size() / rate, quiet / rate);
    return 0;
}

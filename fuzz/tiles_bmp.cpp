// The bitmap loader on any file: never reads outside the file or the image, never allocates more
// than the file can fill.
#include "tiles/image.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The loader takes a file name: the bytes go to a file in memory, named through /proc.
    static int fd = memfd_create("bmp", 0);
    static char name[64];
    if (fd < 0)
        return 0;
    std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != (ssize_t)size)
        return 0;
    Image image = loadbmp(name);
    if (image.pixels) {
        // The block holds every pixel the image says it has.
        size_t n = (size_t)image.width * image.height * image.bytesperpixel;
        volatile unsigned char last = image.pixels[n - 1];
        (void)last;
    }
    freeimage(&image);
    return 0;
}

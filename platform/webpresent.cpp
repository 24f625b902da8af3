// Banks in memory and the canvas: showing a bank converts its damaged rectangles to RGBA and hands
// each to the canvas with putImageData, then waits for the browser's next frame
// (requestAnimationFrame), which is where the game's loops give the browser its turn (ASYNCIFY).
#include "platform/backend.h"
#include "platform/webwindow.h"

#include <emscripten.h>

#include <algorithm>

namespace webwindow {

namespace {

// Puts count rectangles (x, y, w, h each) of the width x height RGBA picture at pixels on the canvas.
EM_JS(void, canvasput, (const uint32_t *pixels, int width, int height, const int32_t *rects, int count), {
    const canvas = document.getElementById('screen');
    const context = Module.screenContext || (Module.screenContext = canvas.getContext('2d', {alpha: false}));
    const picture = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
    for (let i = 0; i < count; i++) {
        const r = (rects >> 2) + 4 * i;
        context.putImageData(picture, 0, 0, HEAP32[r], HEAP32[r + 1], HEAP32[r + 2], HEAP32[r + 3]);
    }
    Module.presented = (Module.presented || 0) + 1;
    if (Module.onPresent)
        Module.onPresent();
});

// Waits for the browser's next frame, or a quarter of a second where a hidden page has none.
EM_ASYNC_JS(void, nextframe, (), {
    await new Promise(resolve => {
        const timer = setTimeout(resolve, 250);
        requestAnimationFrame(() => { clearTimeout(timer); resolve(); });
    });
    if (Module.onFrame)
        Module.onFrame();
});

Surface *surfaceof(int32_t id)
{
    return id > 0 && size_t(id) <= web.surfaces.size() && web.surfaces[size_t(id) - 1].used ? &web.surfaces[size_t(id) - 1] : nullptr;
}

int32_t newsurface(int32_t width, int32_t height, bool primary)
{
    size_t i = 0;
    while (i < web.surfaces.size() && web.surfaces[i].used)
        i++;
    if (i == web.surfaces.size())
        web.surfaces.emplace_back();
    Surface &s = web.surfaces[i];
    s.used = true;
    s.primary = primary;
    s.width = width;
    s.height = height;
    s.pitch = width * 4;
    s.pixels.assign(primary ? 0 : size_t(s.pitch) * size_t(height), 0);
    return int32_t(i + 1);
}

} // namespace

EM_JS(void, sizecanvas, (int width, int height), {
    const canvas = document.getElementById('screen');
    canvas.width = width;
    canvas.height = height;
    if (Module.onCanvasSize)
        Module.onCanvasSize(width, height);
});

void canvassize(int32_t width, int32_t height) { sizecanvas(width, height); }

uint32_t createprimary(int32_t *surface, const char *)
{
    *surface = newsurface(web.width, web.height, true);
    web.whole = true;
    return platformok;
}

uint32_t createbank(int32_t width, int32_t height, int32_t *surface, const char *)
{
    if (width <= 0 || height <= 0)
        return DDERR_INVALIDPARAMS;
    *surface = newsurface(width, height, false);
    return platformok;
}

uint32_t lock(int32_t id, unsigned char **pixels, int32_t *pitch, const char *)
{
    Surface *s = surfaceof(id);
    if (!s || s->primary)
        return DDERR_CANTLOCKSURFACE;
    *pixels = s->pixels.data();
    *pitch = s->pitch;
    return platformok;
}

uint32_t unlock(int32_t id, const char *) { return surfaceof(id) ? platformok : DDERR_INVALIDOBJECT; }

namespace {

// Blue, green, red, unused in memory to red, green, blue, opaque.
void torgba(const Surface &from, const PlatformRect &r)
{
    for (int32_t y = r.y; y < r.y + r.h; y++) {
        const uint32_t *in = reinterpret_cast<const uint32_t *>(from.pixels.data() + size_t(y) * size_t(from.pitch)) + r.x;
        uint32_t *out = web.rgba.data() + size_t(y) * size_t(web.width) + r.x;
        for (int32_t x = 0; x < r.w; x++) {
            uint32_t v = in[x];
            out[x] = 0xFF000000u | (v & 0x0000FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
        }
    }
}

} // namespace

uint32_t blit(int32_t fromid, int32_t toid, const PlatformRect *rects, int32_t count, const char *)
{
    Surface *from = surfaceof(fromid), *to = surfaceof(toid);
    if (!from || !to || from->primary)
        return DDERR_INVALIDOBJECT;
    if (!to->primary) {
        copyrects(from->pixels.data(), from->pitch, to->pixels.data(), to->pitch, std::min(from->width, to->width),
                  std::min(from->height, to->height), 4, rects, count);
        return platformok;
    }
    // Onto the canvas: the damaged rectangles (clipped to both), or everything after a change.
    int32_t width = std::min(from->width, web.width), height = std::min(from->height, web.height);
    std::vector<PlatformRect> shown;
    PlatformRect all{0, 0, width, height};
    bool whole = !rects || web.whole;
    web.whole = false;
    for (int32_t i = 0; i < (whole ? 1 : count); i++) {
        PlatformRect r = whole ? all : rects[i];
        int32_t left = std::max(r.x, 0), top = std::max(r.y, 0);
        int32_t right = int32_t(std::min<int64_t>(int64_t(r.x) + r.w, width)), bottom = int32_t(std::min<int64_t>(int64_t(r.y) + r.h, height));
        if (left < right && top < bottom)
            shown.push_back({left, top, right - left, bottom - top});
    }
    for (const PlatformRect &r : shown)
        torgba(*from, r);
    canvasput(web.rgba.data(), web.width, web.height, shown.empty() ? nullptr : &shown[0].x, int32_t(shown.size()));
    nextframe();
    return platformok;
}

bool surfacelost(int32_t) { return false; }
uint32_t restore(int32_t id, const char *) { return surfaceof(id) ? platformok : DDERR_INVALIDOBJECT; }

void release(int32_t id)
{
    if (Surface *s = surfaceof(id)) {
        s->used = false;
        std::vector<unsigned char>().swap(s->pixels);
    }
}

} // namespace webwindow

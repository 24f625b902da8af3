// Inside the real window on SDL2: the state its parts share and the calls they make of each other.
// The parts, one file each: video and start-up (sdlvideo.cpp, which also holds the backend's table),
// banks, the primary surface and presenting with its pacing (sdlpresent.cpp), keys and events turned
// into the game's messages (sdlinput.cpp), gamepads (sdlpad.cpp) and the sound device (sdlaudio.cpp).
#pragma once
#include "platform/platform.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace sdlwindow {

using Clock = std::chrono::steady_clock;

// A bank's memory: a whole screen of it is many megabytes, so it comes in huge pages where the
// system offers them, faulted in a few at a time instead of thousands (the first frame touches all of it).
template <class T> struct ScreenAllocator {
    using value_type = T;
    ScreenAllocator() = default;
    template <class U> ScreenAllocator(const ScreenAllocator<U> &) {}
    T *allocate(size_t n);
    void deallocate(T *p, size_t) { std::free(p); }
    template <class U> bool operator==(const ScreenAllocator<U> &) const { return true; }
    template <class U> bool operator!=(const ScreenAllocator<U> &) const { return false; }
};
void *allocatescreen(size_t bytes);
template <class T> T *ScreenAllocator<T>::allocate(size_t n) { return static_cast<T *>(allocatescreen(n * sizeof(T))); }

struct Bank {
    int32_t width, height, bytesperpixel, pitch;
    std::vector<unsigned char, ScreenAllocator<unsigned char>> pixels;
    bool locked;
};

enum class Path { none, surface, renderer };

struct Sdl {
    SDL_Window *window = nullptr;
    bool display = false;
    bool fullscreen = false;
    int32_t windowwidth = 0, windowheight = 0; // a framed window of this size instead of full screen
    int32_t modewidth = 0, modeheight = 0, bytesperpixel = 0;
    int32_t primary = 0; // id of the primary surface, 0 when absent
    bool lost = false;
    Path path = Path::none; // chosen once, by measuring, at the first primary surface
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    std::map<int32_t, Bank> banks;
    int32_t nextid = 1;
    std::deque<PlatformMessage> queue;
    uint32_t buttons = 0;
    Clock::time_point due{};
    Clock::duration interval = std::chrono::microseconds(16667);
    bool pressed[SDL_NUM_SCANCODES] = {}; // went down since the keyboard was last read
    bool pacing = true;
    bool wholenext = true;                // the next frame shown covers the whole screen
    SDL_Surface *lastsurface = nullptr;   // the window surface the last frame went to
    std::vector<SDL_Rect> changed;        // the parts of the last frame that differed from the one before
    std::vector<SDL_Rect> clipped;        // the rectangles of the frame being shown, cut to the bank
};

// Defined beside the backend's table, so that any part in use brings in the whole backend.
extern Sdl sdl;

// Logs SDL's last error for the display step ("display" when none) and what was being done.
void complain(const char *step, const char *what);

// ---- Presenting (sdlpresent.cpp): the table's surface calls, and the primary's end ----
uint32_t createprimary(int32_t *surface, const char *step);
uint32_t createbank(int32_t width, int32_t height, int32_t *surface, const char *step);
uint32_t lock(int32_t surface, unsigned char **pixels, int32_t *pitch, const char *step);
uint32_t unlock(int32_t surface, const char *step);
uint32_t blit(int32_t from, int32_t to, const PlatformRect *rects, int32_t count, const char *step);
bool surfacelost(int32_t surface);
uint32_t restore(int32_t surface, const char *step);
void release(int32_t surface);
// Drops the primary surface and the renderer behind it (the display is going away).
void dropprimary();

// ---- Input (sdlinput.cpp) ----
void keyboard(unsigned char keys[256]);
int peekmessage(PlatformMessage *message);
void waitmessage(uint32_t milliseconds);
// An event watch that sees every key press as it enters the queue; installed once video runs.
int watchkeys(void *, SDL_Event *e);

// ---- Sound (sdlaudio.cpp) ----
std::string openaudio(void (*fill)(int16_t *out, int32_t frames));

} // namespace sdlwindow

// The real window on SDL2 (placeholder until the window backend lands).
#include "platform/backend.h"

namespace {
void *makewindow(const char *, int32_t, int32_t) { return nullptr; }
void showcursor(bool) {}
uint32_t fail(const char *) { return DDERR_UNSUPPORTED; }
bool no() { return false; }
void nothing() {}
uint32_t cooperate(bool, const char *) { return DDERR_UNSUPPORTED; }
int32_t modecount() { return 0; }
PlatformMode mode(int32_t) { return {0, 0}; }
uint32_t setmode(int32_t, int32_t, int32_t, const char *) { return DDERR_UNSUPPORTED; }
uint32_t createprimary(int32_t *, const char *) { return DDERR_UNSUPPORTED; }
uint32_t createbank(int32_t, int32_t, int32_t *, const char *) { return DDERR_UNSUPPORTED; }
uint32_t lock(int32_t, unsigned char **, int32_t *, const char *) { return DDERR_UNSUPPORTED; }
uint32_t unlock(int32_t, const char *) { return DDERR_UNSUPPORTED; }
uint32_t blit(int32_t, int32_t, const char *) { return DDERR_UNSUPPORTED; }
bool lost(int32_t) { return false; }
uint32_t restore(int32_t, const char *) { return DDERR_UNSUPPORTED; }
void release(int32_t) {}
void keyboard(unsigned char keys[256]) { for (int i = 0; i < 256; i++) keys[i] = 0; }
int peek(PlatformMessage *) { return 0; }
void messagebox(const char *caption, const char *text) { printmessagebox(caption, text); }
void sleep(uint32_t) {}
} // namespace

const PlatformBackend sdlbackend = {
    makewindow, showcursor, fail, no, nothing, cooperate, modecount, mode, setmode, createprimary,
    createbank, lock, unlock, blit, lost, restore, release, keyboard, peek, nothing, no, messagebox, sleep,
};

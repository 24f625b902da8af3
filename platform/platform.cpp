// Forwards the platform calls to the backend in use.
#include "platform/backend.h"

#include <cstdio>

const PlatformBackend *platformbackend = &sdlbackend;

void printmessagebox(const char *caption, const char *text)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
}

uint32_t platformregisterclass(const char *step) { return platformbackend->registerclass(step); }
void *platformmakewindow(const char *title, int32_t width, int32_t height, const char *step)
{
    return platformbackend->makewindow(title, width, height, step);
}
void platformshowcursor(bool show) { platformbackend->showcursor(show); }
uint32_t platformcreatedisplay(const char *step) { return platformbackend->createdisplay(step); }
bool platformhasdisplay() { return platformbackend->hasdisplay(); }
void platformreleasedisplay() { platformbackend->releasedisplay(); }
uint32_t platformcooperate(bool fullscreen, const char *step) { return platformbackend->cooperate(fullscreen, step); }
int32_t platformmodecount() { return platformbackend->modecount(); }
PlatformMode platformmode(int32_t index) { return platformbackend->mode(index); }
void platformusewindow(int32_t width, int32_t height) { platformbackend->usewindow(width, height); }
uint32_t platformsetmode(int32_t width, int32_t height, int32_t bytesperpixel, const char *step)
{
    return platformbackend->setmode(width, height, bytesperpixel, step);
}
uint32_t platformcreateprimary(int32_t *surface, const char *step) { return platformbackend->createprimary(surface, step); }
uint32_t platformcreatebank(int32_t width, int32_t height, int32_t *surface, const char *step)
{
    return platformbackend->createbank(width, height, surface, step);
}
uint32_t platformlock(int32_t surface, unsigned char **pixels, int32_t *pitch, const char *step)
{
    return platformbackend->lock(surface, pixels, pitch, step);
}
uint32_t platformunlock(int32_t surface, const char *step) { return platformbackend->unlock(surface, step); }
uint32_t platformblit(int32_t from, int32_t to, const char *step) { return platformbackend->blit(from, to, step); }
bool platformsurfacelost(int32_t surface) { return platformbackend->surfacelost(surface); }
uint32_t platformrestore(int32_t surface, const char *step) { return platformbackend->restore(surface, step); }
void platformrelease(int32_t surface) { platformbackend->release(surface); }
void platformkeyboard(unsigned char keys[256]) { platformbackend->keyboard(keys); }
int platformpeekmessage(PlatformMessage *message) { return platformbackend->peekmessage(message); }
void platformminimise() { platformbackend->minimise(); }
bool platformminimised() { return platformbackend->minimised(); }
void platformmessagebox(const char *caption, const char *text) { platformbackend->messagebox(caption, text); }
void platformsleep(uint32_t milliseconds) { platformbackend->sleep(milliseconds); }

/*
 * Creates the game's single window, records its size as the screen size and keeps its handle in
 * mainwindow.
 */
#include "gfx/window.h"

#include "gfx/error.h"
#include "gfx/screen.h"
#include "platform/platform.h"

void *mainwindow;
void *appinstance;

void *makewindow(void *instance, int32_t width, int32_t height, const char *title)
{
    screenwidth = width;
    screenheight = height;
    appinstance = instance;
    // A nonzero return means registration failed, and fatal never returns.
    if (platformregisterclass("makewindow - registering the window class"))
        fatal("Couldn't register window class");
    void *window = platformmakewindow(title, width, height, "makewindow - creating the window");
    platformshowcursor(false);
    if (!window)
        fatal("Couldn't create a window");
    mainwindow = window;
    return window;
}

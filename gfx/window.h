// The one window the game draws into.
#pragma once
#include <cstdint>

// The one window (0 until made) and the process instance handle (a placeholder here).
extern void *mainwindow;
extern void *appinstance;

// Creates the one borderless window without a cursor; stores width and height as the screen size.
void *makewindow(void *instance, int32_t width, int32_t height, const char *title);

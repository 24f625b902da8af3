// The one way the process ends: the error log, the shutdown steps their owners register, and the
// fatal path. Nothing else in the game calls exit.
#pragma once

// Appends "<stamp> <message>" to graphics_error.log in the working folder; silently skipped when it
// cannot be opened.
void logerror(const char *message);
// Registers a step to run when the process ends (the display's release, the sound output's closing),
// by endprocess, endfatally or a return from main: the last registered runs first, each once.
void atshutdown(void (*step)());
// Runs the shutdown steps and ends the process with status.
[[noreturn]] void endprocess(int status);
// The fatal path: logs the message, runs the shutdown steps (so the display is given back), tells the
// player with tell("Oh sod it", message) when tell is not null, and ends the process with status 1.
// A fatal error on the way (a shutdown step that fails fatally) ends the process at once, status 1.
[[noreturn]] void endfatally(const char *message, void (*tell)(const char *caption, const char *message));

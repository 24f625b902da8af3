// Display failures: reported by step name and result code, logged to graphics_error.log, mostly fatal.
#pragma once
#include <cstdint>

extern char datepattern[30];  // "yyyy-MMM-dd"
extern char timepattern[30];  // "HH:mm:ss"; the main loop changes it to "HH:mm"
extern char stampbuffer[32];  // shared output of timestamp

// Nothing on 0. Otherwise prints and logs the named message; returns only when step starts with "-".
void GraphicsError(const char *step, uint32_t result);
// Appends "<stamp> <message>" to graphics_error.log; silently skipped when it cannot be opened.
void logerror(const char *message);
// Logs, gives the display back, shows the "Oh sod it" message box and exits with status 1.
[[noreturn]] void fatal(const char *message);
// The current local date and time, "<datepattern> <timepattern>", written to out and returned.
char *timestamp(char *out);

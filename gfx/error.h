// Display failures: reported by step name and result code, logged to graphics_error.log, mostly fatal.
#pragma once
#include <cstdint>

// What a failed display step does to the game.
enum class Failure {
    fatal,  // the game cannot go on: the fatal path
    logged, // written to the error log; the game goes on (a fallback follows)
};

// Nothing on result 0. Otherwise prints "Directdraw error DDERR_<name> @ <step>" (the code in hex
// when it has no name) to standard output, then logs it and returns, or ends the game through fatal.
void GraphicsError(const char *step, uint32_t result, Failure failure);
// The display's fatal path: logs the message, gives the display and the sound back (the shutdown
// steps), shows the "Oh sod it" message box and ends the process with status 1.
[[noreturn]] void fatal(const char *message);

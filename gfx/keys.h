// The input state the game reads: keys by virtual-key code, typed text and the mouse, kept by the
// pump (gfx/input.h).
#pragma once
#include <cstdint>

// Keyboard state by Windows virtual-key code; bit 7 set while the key is down.
extern unsigned char keys[256];
// Characters typed since a consumer last emptied it (at most 499); consumers store 0 at [0].
extern char typedtext[500];
// Pointer position in window pixels and latched buttons (bit 0 left, bit 1 right). A button pressed
// and let go within one pump reads as down until the next pump, so a quick click is seen once.
extern int32_t mousex, mousey;
extern uint32_t mousebuttons;
// Wheel distance turned since a consumer last took it: 120 a notch, positive away from the player.
extern int32_t mousewheel;
// While set, mousebuttons is not updated; the first mouse message with no button down clears it.
extern bool mousewait;
// Times the pump has come back from a minimised period; a loop that keeps time compares it to
// leave the minimised time out of its clock.
extern uint32_t restorecount;
// Set when the window lost the input focus or was minimised; whoever acts on it clears it.
extern bool focuslost;

// Virtual-key codes the game reads.
enum : int {
    VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
    VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
    VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3, VK_Q = 0x51,
    VK_PAUSE = 0x13, VK_H = 0x48, VK_M = 0x4D, VK_P = 0x50, VK_F1 = 0x70, VK_F11 = 0x7A,
};
// True while the key is down.
inline bool keydown(int code) { return (keys[code & 0xFF] & 0x80) != 0; }

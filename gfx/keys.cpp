/*
 * Storage for the input globals that the pump writes and the game reads.
 */
#include "gfx/keys.h"

unsigned char keys[256];
char typedtext[500];
int32_t mousex, mousey;
uint32_t mousebuttons;
int32_t mousewheel;
bool mousewait = true;
bool focuslost;
uint32_t restorecount;

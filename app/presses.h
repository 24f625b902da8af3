// Key presses as events: a key counts once, when it goes down, never while it is held.
#pragma once

struct KeyPresses {
    unsigned char down[256]; // the keys as last seen
    unsigned buttons;        // the mouse buttons as last seen
};

// Starts watching; keys and buttons held now count only after they have been let go.
void watchpresses(KeyPresses &p);
// True once for each time the key goes down; call it every frame for each key watched.
bool pressed(KeyPresses &p, int code);
// The first key that went down since the last call (every key's state is taken), or 0.
int anypress(KeyPresses &p);
// True once for each time a mouse button goes down.
bool clicked(KeyPresses &p);
// Holds the caller until no key is down (or the message pump reports the end: then false).
bool waitkeysup();

// Presenting frames: the only way pixels reach the screen.
#pragma once

// Shows shad, then copies back over shad, so the next frame starts from the background.
void cclb();
// Copies back over shad without showing anything, where the damage lists say they differ: the frame
// being drawn starts again from the background (a background drawn this frame, a page shown over the
// game, a frame drawn and not shown). The one way to restore the frame; whoever wrote a bank past the
// drawing routines calls damageall first.
void copyback();
// Exchanges the shad and back slots, so drawing goes into the background; call twice to return.
void swapbanks();
// Shows shad.
void showbank();
// Fills every byte of shad (screenheight * shadpitch bytes) with value.
void clearbank(unsigned char value);
// Shows shad, then fills it with value.
void showandclear(unsigned char value);
// Fills shad and the screen with value.
void blankscreen(unsigned char value);

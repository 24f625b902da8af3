// Text: the fonts the game draws with, chosen by specification strings, and drawing and measuring.
#pragma once
#include <cstdint>

// The current font's maximum glyph height: callers use it as the line height.
extern uint8_t fontheight;

// Reads a glyph file into a new base font with the given name. 1 if the file was read, 0 if not
// (the font then holds placeholder glyphs).
int loadfont(const char *filename, const char *fontname);
// Renders the font a font specification asks for into a new complete base font with the given name.
void derivefont(const char *spec, const char *name);
// Makes the font for a specification current (e.g. "normal", ":bold:scale=80%").
void setfont(const char *spec);
// Draws text with its top-left at (x, y) in colour 0x00RRGGBB, wrapping at wrapright (0 = never).
// Bytes 2 and 5 take the next 2 and 5 bytes as operands, zero bytes included, so the text must hold
// them whole: text from outside the game reaches drawing only without its bytes below 32.
void drawtext(int32_t x, int32_t y, int32_t wrapright, const char *text, uint32_t colour);
// Pixels the pen advances over the text's first line.
int32_t textwidth(const char *text);
// Makes "normal" the base font for the current screen height (from "unitscale", scaled by
// screenheight / 700) and current; a font made earlier for another height is kept for a switch back.
void usescreenfont();

#pragma once
// The debug overlay's built-in font: a 256 x 128 image of the characters 32
// to 136 in cells of 16 x 16 (sixteen a row, from the top left), each glyph a
// 5 x 7 dot pattern stretched to 10 x 13 pixels. Lower-case letters take the
// capitals' patterns; codes 127 to 136 are blank. The image is built-in image
// 15; the glyph table gives each character's rectangle in it.

#include <cstdint>

inline constexpr int DEBUG_FONT_WIDTH = 256;
inline constexpr int DEBUG_FONT_HEIGHT = 128;
inline constexpr int DEBUG_FONT_FIRST = 32;
inline constexpr int DEBUG_FONT_LAST = 136;

struct DebugGlyph {
    uint8_t u, v, width, height;
};

// The glyph of a code 32..136 (the blank's glyph for any other).
DebugGlyph DebugFont_Glyph(int code);
// Whether the font image's pixel (x, y) is ink.
bool DebugFont_Ink(int x, int y);

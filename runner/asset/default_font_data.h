#pragma once
// The runner's own font: glyph rectangles (x, y, width, height; the width is
// also the advance) of characters 32 to 136 on a 256 x 128 coverage image.
// Both are made at build time from a monospaced face of the system's fonts
// package (tools/default_font).

#include <cstdint>

inline constexpr int kDefaultFontFirst = 32;
inline constexpr int kDefaultFontGlyphCount = 105;
inline constexpr int kDefaultFontImageWidth = 256;
inline constexpr int kDefaultFontImageHeight = 128;

extern const int16_t kDefaultFontGlyphs[kDefaultFontGlyphCount][4];
extern const uint8_t kDefaultFontImage[kDefaultFontImageWidth * kDefaultFontImageHeight];

#pragma once
// Fonts of the stand-in game data: the characters of a font rasterised from a
// font file at a pixel size into one white picture whose alpha is the
// coverage, with each character's cell on it.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gamedata_generator/placeholder_art.h"

struct RasterGlyph {
    uint16_t character = 0;
    int16_t x = 0, y = 0, width = 0, height = 0;
    int16_t shift = 0;   // advance to the next character
    int16_t offset = 0;  // where the cell starts relative to the pen
};

struct RasterFont {
    RgbaImage image;
    std::vector<RasterGlyph> glyphs;  // first to last, in order
};

// Characters first..last as Unicode code points (so 160-255 are Latin-1);
// a character the face lacks gets an empty cell with the space's advance.
// Throws std::runtime_error when the file cannot be read.
RasterFont FontRaster_Render(const std::string& fontFile, int32_t pixelSize, int32_t first, int32_t last);

// The advance width of the text at the size, in pixels.
int32_t FontRaster_TextWidth(const std::string& fontFile, int32_t pixelSize, const std::string& utf8Text);

// Draws text in white-on-transparent coverage over an image, centred on
// (centreX, centreY), in the given colour; characters outside the face are left out.
void FontRaster_DrawText(RgbaImage& image, const std::string& fontFile, int32_t pixelSize, const std::string& utf8Text,
                         int32_t centreX, int32_t centreY, const uint8_t rgba[4]);

// The text centred on the image at the largest size up to half the image's
// height that leaves a margin of a tenth of its width, drawn over a dark outline
// so it reads on any placeholder colour.
void FontRaster_DrawFittedText(RgbaImage& image, const std::string& fontFile, const std::string& utf8Text, const uint8_t rgba[4]);

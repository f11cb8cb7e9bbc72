#pragma once
// Placeholder pictures for the stand-in game data: each frame a flat colour
// taken from the asset's name, a darker outline, a cross at the origin and
// the frame number, packed onto square texture pages and stored as PNG.

#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // row-major RGBA
};

// One frame; originX/Y outside the frame draw no cross, a negative frame no
// number. Below 255, alpha
// makes the fill and outline translucent (the marks stay opaque).
RgbaImage PlaceholderArt_Frame(const std::string& name, int32_t width, int32_t height, int32_t originX, int32_t originY,
                               int32_t frame, uint8_t alpha = 255);

// Where a picture landed on the pages.
struct PackedPlace {
    int32_t page = 0;
    int32_t x = 0, y = 0;
};

// Packs pictures in the given order onto pages of pageSize x pageSize, rows
// filled left to right, tallest first; every picture keeps a one-pixel gap.
// A picture larger than a page is refused (std::runtime_error).
std::vector<PackedPlace> PlaceholderArt_Pack(const std::vector<RgbaImage>& images, int32_t pageSize, int32_t& pageCount);

// Draws the pictures onto their pages and encodes each page as PNG.
std::vector<std::vector<uint8_t>> PlaceholderArt_Pages(const std::vector<RgbaImage>& images,
                                                       const std::vector<PackedPlace>& places, int32_t pageSize,
                                                       int32_t pageCount);

// A PNG file of the image (no time stamp: the same picture gives the same bytes).
std::vector<uint8_t> PlaceholderArt_EncodePng(const RgbaImage& image);

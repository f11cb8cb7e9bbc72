#pragma once
// PNG files the tests read back (screenshots, saved blocks): the pixels as
// R, G, B, A bytes, rows top to bottom.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ios>
#include <string>
#include <vector>

struct PngPixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    uint32_t At(int x, int y) const  // 0xRRGGBB
    {
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
};

// False when the file is not a readable PNG.
inline bool ReadPngFile(const std::string& path, PngPixels& out)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
    image.format = PNG_FORMAT_RGBA;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) == 0) return false;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    return true;
}

// The file of that name anywhere under the folder (what a game saved in its
// save area below a temporary data home), or an empty path.
inline std::filesystem::path FindFileUnder(const std::filesystem::path& folder, const std::string& name)
{
    std::error_code error;
    for (const auto& file : std::filesystem::recursive_directory_iterator(folder, error))
        if (file.path().filename() == name) return file.path();
    return {};
}

// Reads the PNG of that name saved anywhere under the folder; false when
// there is none or it is not a readable PNG.
inline bool ReadSavedPng(const std::filesystem::path& folder, const std::string& name, PngPixels& out)
{
    const std::filesystem::path path = FindFileUnder(folder, name);
    return !path.empty() && ReadPngFile(path.string(), out);
}

// The first pixel (with its alpha) where two pictures differ, told against
// what the other run (named by `other`) has; empty when they agree.
inline std::string FirstDifference(const PngPixels& got, const PngPixels& want, const std::string& other)
{
    if (got.width != want.width || got.height != want.height) {
        return "the sizes differ: " + std::to_string(got.width) + " x " + std::to_string(got.height) + " against " +
               std::to_string(want.width) + " x " + std::to_string(want.height);
    }
    for (size_t i = 0; i < got.rgba.size(); ++i) {
        if (got.rgba[i] != want.rgba[i]) {
            const size_t p = i / 4;
            return "pixel (" + std::to_string(p % static_cast<size_t>(got.width)) + ", " +
                   std::to_string(p / static_cast<size_t>(got.width)) + ") channel " + std::to_string(i % 4) + " is " +
                   std::to_string(got.rgba[i]) + " where " + other + " has " + std::to_string(want.rgba[i]);
        }
    }
    return "";
}

// A pixel a test expects on a saved screen: where, its 0xRRGGBB and why.
struct PixelProbe {
    int x, y;
    uint32_t colour;
    const char* what;
};

inline void ExpectPixels(const PngPixels& image, const std::vector<PixelProbe>& probes)
{
    for (const PixelProbe& p : probes) {
        const uint32_t got = image.At(p.x, p.y);
        EXPECT_EQ(got, p.colour) << p.what << " at (" << p.x << ", " << p.y << "): 0x" << std::hex << got;
    }
}

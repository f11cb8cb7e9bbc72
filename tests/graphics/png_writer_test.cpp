/*
 * Writes small RGBA blocks as PNG files below a temporary save area and decodes them again, so
 * that order, size and alpha are compared with what went in. Calls that must be refused are
 * checked by their return value and, for a path outside the save area, by the missing file.
 */
#include "runner/graphics/png_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/png_file.h"
#include "tests/support/temp_world.h"

namespace {

// The file's pixels as R, G, B, A bytes; empty when it is not a readable PNG.
std::vector<uint8_t> ReadPng(const std::string& path, int& width, int& height)
{
    PngPixels png;
    if (!ReadPngFile(path, png)) return {};
    width = png.width;
    height = png.height;
    // The pixels are moved out of the local result instead of copied.
    return std::move(png.rgba);
}

TEST(PngWriter, WritesTheBlockIntoTheSaveAreaPixelForPixel)
{
    TempWorld world;
    // 2 x 2: opaque red, half-transparent green / blue, opaque white.
    const std::vector<uint8_t> block = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255};
    ASSERT_TRUE(write_png_file("shots/a.png", block.data(), 2, 2));
    int width = 0, height = 0;
    EXPECT_EQ(ReadPng(world.save + "shots/a.png", width, height), block)
        << "the PNG in the save area holds the pixels in order, alpha included";
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
}

TEST(PngWriter, RefusesAnEmptyBlockAndANameOutsideTheSaveArea)
{
    TempWorld world;
    const uint8_t pixel[4] = {1, 2, 3, 4};
    // Each refused call has one thing wrong: no width, no pixels, or the path.
    EXPECT_FALSE(write_png_file("empty.png", pixel, 0, 1));
    EXPECT_FALSE(write_png_file("none.png", nullptr, 1, 1));
    EXPECT_FALSE(write_png_file((world.outside + "x.png").c_str(), pixel, 1, 1));
    EXPECT_FALSE(std::filesystem::exists(world.outside + "x.png")) << "nothing is written outside the save area";
}

}  // namespace

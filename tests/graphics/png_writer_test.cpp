#include "runner/graphics/png_writer.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/temp_world.h"

namespace {

// The file's pixels as R, G, B, A bytes; empty when it is not a readable PNG.
std::vector<uint8_t> ReadPng(const std::string& path, int& width, int& height)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return pixels;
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
    EXPECT_FALSE(write_png_file("empty.png", pixel, 0, 1));
    EXPECT_FALSE(write_png_file("none.png", nullptr, 1, 1));
    EXPECT_FALSE(write_png_file((world.outside + "x.png").c_str(), pixel, 1, 1));
    EXPECT_FALSE(std::filesystem::exists(world.outside + "x.png")) << "nothing is written outside the save area";
}

}  // namespace

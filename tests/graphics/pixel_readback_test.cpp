/*
 * Reads pixels back from the device, first from the back buffer and then from a texture that is
 * kept compressed. Each test needs the same order of calls: create the window, initialise the
 * device on its handle, start a frame, and at the end destroy and reset the window before the
 * platform shuts down. One test clears the back buffer to a single colour, so only the size and
 * byte order of a block can differ; the other reads single texels after a write and a copy. Blocks
 * belong to the caller and go back through MemoryManager_Free.
 */
#include "runner/graphics/pixel_readback.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl_init.h"
#include "runner/core/command_line.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/device_texture.h"
#include "tools/container_writer/png_image.h"
#include "runner/graphics/window_geometry.h"
#include "runner/graphics/display.h"

namespace {

TEST(PixelReadback, ReadsTheClippedRectangleOfTheBackBufferInDeviceOrder)
{
    int width = 4, height = 4;
    EXPECT_EQ(GR_D3D_ReadScreenPixels(32, 24, 0, 0, &width, &height), nullptr) << "without a window nothing is read";

    ASSERT_TRUE(GR_Window_Create(32, 24)) << "the main window opens on the offscreen driver";
    ASSERT_TRUE(GR_D3D_Init(GR_Window_Handle(), 32, 24, 0));
    Start_Frame();
    GR_D3D_Clear(0xFF336699u, 1.0f, 0, 7);  // 0xBBGGRR

    struct Case {
        const char* what;
        int limitWidth, limitHeight, x, y, width, height;
        int expectedWidth, expectedHeight;  // 0: no block
    } const cases[] = {
        {"the whole window", 32, 24, 0, 0, 32, 24, 32, 24},
        {"a negative x starts at column 0, the width kept", 32, 24, -5, 0, 10, 3, 10, 3},
        {"a rectangle over the bottom edge is cut", 32, 24, 0, 20, 10, 10, 10, 4},
        {"a limit smaller than the window cuts first", 16, 24, 10, 0, 10, 2, 6, 2},
        {"a rectangle past the window gives nothing", 64, 48, 40, 0, 10, 10, 0, 0},
        {"an empty rectangle gives nothing", 32, 24, 0, 0, 0, 5, 0, 0},
    };
    for (const Case& c : cases) {
        // The size goes in as the wanted one and comes back as the one really read, so every case
        // works on its own copies.
        int w = c.width, h = c.height;
        uint32_t* block = GR_D3D_ReadScreenPixels(c.limitWidth, c.limitHeight, c.x, c.y, &w, &h);
        if (c.expectedWidth == 0) {
            EXPECT_EQ(block, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(block, nullptr) << c.what;
        EXPECT_EQ(w, c.expectedWidth) << c.what;
        EXPECT_EQ(h, c.expectedHeight) << c.what;
        // Device order 0xAARRGGBB: red 0x99, green 0x66, blue 0x33.
        EXPECT_EQ(block[0] & 0xFFFFFFu, 0x996633u) << c.what;
        // The last pixel of the reported size: the 10 x 10 request cut to 10 x 4 ends at
        // block[39].
        EXPECT_EQ(block[w * h - 1] & 0xFFFFFFu, 0x996633u) << c.what;
        MemoryManager_Free(block);
    }
    GR_Window_Destroy();
    GR_Window_Reset();
    Platform_Shutdown();
}

// "-compresstextures": an image file's texture is kept block-compressed, which
// no framebuffer reads; reads, rectangles that cut blocks and copies still work.
TEST(PixelReadback, ACompressedTextureIsReadWrittenAndCopiedAsAnyOther)
{
    ASSERT_TRUE(GR_Window_Create(32, 24));
    ASSERT_TRUE(GR_D3D_Init(GR_Window_Handle(), 32, 24, 0));
    Start_Frame();
    std::vector<uint8_t> red;
    for (int i = 0; i < 8 * 8; ++i) red.insert(red.end(), {255, 0, 0, 255});
    std::vector<uint8_t> png = EncodePng(8, 8, red);
    // The switch is global, so it is on for this one creation and off again before an assertion
    // can end the test.
    Runner_Switches().compressTextures = true;
    DeviceTexture* texture = GR_D3D_CreateTextureFromData(png.data(), png.size(), nullptr, 0);
    Runner_Switches().compressTextures = false;
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->compressed);

    // Gives 0 when no block comes back; the colours expected here have alpha 0xFF, so a failed
    // read cannot pass for one.
    const auto pixelAt = [](DeviceTexture* t, int x, int y) {
        uint32_t* block = GR_Texture_ReadPixels(t, x, y, 1, 1);
        const uint32_t pixel = block != nullptr ? block[0] : 0;
        MemoryManager_Free(block);
        return pixel;
    };
    EXPECT_EQ(pixelAt(texture, 5, 6), 0xFFFF0000u);
    // Two blue texels inside the first block, the rest of it red.
    const uint32_t blue[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu};
    // The rectangle covers texels (1, 1) to (2, 2), so (0, 0) in the same block must stay red.
    GR_D3D_WriteTexturePixels(blue, texture, 1, 1, 2, 2);
    EXPECT_EQ(pixelAt(texture, 1, 1), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(texture, 2, 2), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(texture, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(texture, 7, 7), 0xFFFF0000u);

    DeviceTexture* target = GR_D3D_CreateTexture(8, 8, 1, 2, TEXTURE_KIND_ARGB);
    ASSERT_NE(target, nullptr);
    // Source texels 1 to 4 land on target texels 0 to 3: target (0, 0) is the blue (1, 1), target
    // (3, 3) the red (4, 4).
    EXPECT_EQ(GR_D3D_CopyTextureRegion(target, 0, 0, texture, 1, 1, 4, 4), 0);
    EXPECT_EQ(pixelAt(target, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(target, 3, 3), 0xFFFF0000u);
    GR_D3D_FreeTexture(target);
    GR_D3D_FreeTexture(texture);
    End_Frame(false);
    GR_Window_Destroy();
    GR_Window_Reset();
    Platform_Shutdown();
}

}  // namespace

#include "runner/graphics/pixel_readback.h"

#include <gtest/gtest.h>

#include "platform/sdl_init.h"
#include "runner/core/memory_manager.h"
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
        EXPECT_EQ(block[w * h - 1] & 0xFFFFFFu, 0x996633u) << c.what;
        MemoryManager_Free(block);
    }
    GR_Window_Destroy();
    GR_Window_Reset();
    Platform_Shutdown();
}

}  // namespace

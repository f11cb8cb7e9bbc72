// Page entries and textures drawn through the OpenGL device on the software
// renderer, read back pixel by pixel.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/sdl_init.h"
#include "runner/core/memory_manager.h"
#include "runner/core/window_geometry.h"
#include "runner/graphics/display.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/tpage_draw.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

class QuadPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GR_Window_Create(kWidth, kHeight));
        ASSERT_TRUE(GR_D3D_Init(GR_Window_Handle(), kWidth, kHeight, 0));
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    }
    void TearDown() override
    {
        End_Frame(false);
        GR_Window_Destroy();
        GR_Window_Reset();
        Platform_Shutdown();
    }
    // The screen as 0xAARRGGBB pixels.
    std::vector<uint32_t> Screen()
    {
        int w = kWidth, h = kHeight;
        uint32_t* block = GR_D3D_ReadScreenPixels(kWidth, kHeight, 0, 0, &w, &h);
        std::vector<uint32_t> out(block, block + static_cast<size_t>(w) * static_cast<size_t>(h));
        MemoryManager_Free(block);
        return out;
    }
    static uint32_t At(const std::vector<uint32_t>& screen, int x, int y) { return screen[static_cast<size_t>(y * kWidth + x)] & 0xFFFFFFu; }
};

TEST_F(QuadPixels, AWholeTextureCoversExactlyItsPixels)
{
    std::vector<uint32_t> red(4 * 8, 0xFFFF0000u);
    const int id = GR_Texture_CreateFromData(4, 8, red.data(), red.size() * 4);
    ASSERT_TRUE(GR_Texture_Draw(id, 10.0f, 5.0f));
    const std::vector<uint32_t> screen = Screen();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 10 && x < 14 && y >= 5 && y < 13;
            ASSERT_EQ(At(screen, x, y), inside ? 0xFF0000u : 0u) << "(" << x << ", " << y << ")";
        }
    }
}

}  // namespace

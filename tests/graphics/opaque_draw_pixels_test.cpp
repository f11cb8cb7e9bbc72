// Draws in the normal blend mode whose texels and vertices are all opaque
// are made without blending; these pixel tests hold the draws where some
// fragment is not opaque to the blended result, over a blue background.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/sdl_init.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/display.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/tpage_draw.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/window_geometry.h"
#include "tests/support/screen_pixels.h"

namespace {

constexpr int kOpaqueDrawPixelsWidth = 96;
constexpr int kOpaqueDrawPixelsHeight = 48;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kClearGreen = 0x0000FF00u;  // alpha 0

class OpaqueDrawPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenDrawingWindow(kOpaqueDrawPixelsWidth, kOpaqueDrawPixelsHeight));
        GR_D3D_Clear(0xFFFF0000u, 1.0f, 0, 7);  // blue
    }
    void TearDown() override
    {
        GR_Texture_SetInterpolation(false);
        GR_Texture_SetRepeat(false);
        CloseDrawingWindow();
    }
    std::vector<uint32_t> Screen() { return ReadScreen(kOpaqueDrawPixelsWidth, kOpaqueDrawPixelsHeight); }
};

// A 16 x 8 texture whose texel (x, y) is given.
int MakeTexture(const std::function<uint32_t(int, int)>& texel)
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) pixels.push_back(texel(x, y));
    }
    return GR_Texture_CreateFromData(16, 8, pixels.data(), pixels.size() * 4);
}

TEST_F(OpaqueDrawPixels, FragmentsThatAreNotAllOpaqueStillBlend)
{
    struct Case {
        const char* name;
        std::function<int()> draw;  // returns the left of what it drew
        int probeX;                 // relative to the left; the probe row is 4
        bool backgroundShows;       // blue shows through at the probe
    };
    const Case cases[] = {
        {"an opaque texture covers the background exactly",
         [] {
             const int id = MakeTexture([](int, int) { return kRed; });
             GR_Texture_Draw(id, 0.0f, 0.0f);
             return 0;
         },
         3, false},
        {"texels made see-through after an opaque upload",
         [] {
             const int id = MakeTexture([](int, int) { return kRed; });
             DeviceTexture* texture = GR_Texture_Get(id);
             for (int y = 2; y < 6; ++y) {
                 for (int x = 2; x < 6; ++x) texture->memoryCopy[static_cast<size_t>(y * texture->width + x)] = 0x80FF0000u;
             }
             GR_D3D_UpdateTextureRegion(texture, 2, 2, 4, 4);
             GR_Texture_Draw(id, 20.0f, 0.0f);
             return 20;
         },
         3, true},
        {"linear filtering past the opaque part's edge",
         [] {
             const int id = MakeTexture([](int x, int) { return x < 8 ? kRed : kClearGreen; });
             GR_Texture_SetInterpolation(true);
             GR_Texture_DrawPart(id, 0.0f, 0.0f, 8.0f, 8.0f, 40.0f, 0.0f, 4.0f, 4.0f, 0.0f, 0xFFFFFF, 1.0f);
             GraphicsFlush();
             GR_Texture_SetInterpolation(false);
             return 40;
         },
         31, true},
        {"repeating wraps past the right edge onto a see-through column",
         [] {
             const int id = MakeTexture([](int x, int) { return x == 0 ? kClearGreen : kRed; });
             GR_Texture_SetInterpolation(true);
             GR_Texture_SetRepeat(true);
             GR_Texture_DrawPart(id, 8.0f, 0.0f, 8.0f, 8.0f, 76.0f, 0.0f, 2.0f, 2.0f, 0.0f, 0xFFFFFF, 1.0f);
             GraphicsFlush();
             GR_Texture_SetRepeat(false);
             GR_Texture_SetInterpolation(false);
             return 76;
         },
         15, true},
    };
    std::vector<int> lefts;
    for (const Case& c : cases) lefts.push_back(c.draw());
    const std::vector<uint32_t> screen = Screen();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const uint32_t pixel = screen[static_cast<size_t>(4 * kOpaqueDrawPixelsWidth + lefts[i] + c.probeX)];
        if (c.backgroundShows) {
            EXPECT_GT(pixel & 0xFFu, 0u) << c.name;
        } else {
            EXPECT_EQ(pixel & 0xFFFFFFu, 0xFF0000u) << c.name;
        }
        // Left of the probe, inside the opaque part, only the texture shows.
        const uint32_t inside = screen[static_cast<size_t>(7 * kOpaqueDrawPixelsWidth + lefts[i] + 1)];
        EXPECT_EQ(inside & 0xFFFFFFu, 0xFF0000u) << c.name;
    }
}

// One batch of quads, some from opaque texels and some not, against the
// same quads drawn one draw each: the opaque ones the batch draws unblended
// must give the pixels blending gives, also where a quad's edge passes near
// pixel centres beside a see-through column, magnified or not.
TEST_F(OpaqueDrawPixels, ABatchOfOpaqueAndSeeThroughQuadsDrawsAsEachAlone)
{
    // Opaque red left of column 8, which is see-through, then half see-through.
    const int id = MakeTexture([](int x, int) { return x < 8 ? kRed : x == 8 ? kClearGreen : 0x8000FF00u; });
    struct Part {
        float sx, sw, x, y, scale;
    };
    const Part parts[] = {
        {0, 8, 2.0f, 2.0f, 1.0f},     {8, 8, 12.0f, 2.0f, 1.0f},    {0, 8, 22.5f, 2.0f, 1.0f},
        {0, 8, 32.49f, 2.51f, 1.0f},  {0, 9, 42.0f, 2.0f, 1.0f},    {0, 8, 2.25f, 14.0f, 2.0f},
        {4, 8, 22.0f, 14.0f, 2.0f},   {0, 8, 42.03f, 14.97f, 3.0f}, {0, 8, 70.0f, 2.0f, 20.0f},
        {0, 8, 62.5f, 30.5f, 0.5f},
    };
    const auto draw = [&](bool alone) {
        GR_D3D_Clear(0xFFFF0000u, 1.0f, 0, 7);
        DeviceTexture* texture = GR_Texture_Get(id);
        const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        for (const Part& p : parts) {
            const float right = p.x + p.sw * p.scale, bottom = p.y + 8.0f * p.scale;
            const QuadPoint corners[4] = {{p.x, p.y}, {right, p.y}, {right, bottom}, {p.x, bottom}};
            GR_Texture_DrawQuad(texture, corners, p.sx / 16.0f, 0.0f, (p.sx + p.sw) / 16.0f, 1.0f, white);
            if (alone) GraphicsFlush();
        }
        GraphicsFlush();
        return Screen();
    };
    const std::vector<uint32_t> alone = draw(true);
    const std::vector<uint32_t> batched = draw(false);
    for (size_t i = 0; i < alone.size(); ++i) {
        ASSERT_EQ(batched[i], alone[i]) << "pixel (" << i % kOpaqueDrawPixelsWidth << ", " << i / kOpaqueDrawPixelsWidth << ")";
    }
}

}  // namespace

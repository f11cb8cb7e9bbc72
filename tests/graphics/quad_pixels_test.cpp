// Page entries and textures drawn through the OpenGL device on the software
// renderer, read back pixel by pixel.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/sdl_init.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/window_geometry.h"
#include "tests/support/screen_pixels.h"
#include "runner/graphics/display.h"
#include "runner/graphics/image_decode.h"
#include "runner/graphics/png_writer.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/tpage_draw.h"
#include "runner/graphics/vertex_batch.h"
#include "tests/support/temp_world.h"

namespace {

// Draws small textures and batched quads into a 64 x 48 window and compares single pixels with
// values worked out by hand. The fixture opens the window and clears it to opaque black before a
// test, and closes it afterwards, so a pixel that no draw touched reads as 0 once its alpha is
// masked off. Draws go through the texture calls or straight into the vertex batch, and are then
// read back from the screen, a texture or a render target. The tests change viewport, view, render
// target and shading mode along the way, and the order of those calls matters.
constexpr int kQuadPixelsWidth = 64;
constexpr int kQuadPixelsHeight = 48;

class QuadPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure while opening the window ends SetUp here, and gtest then skips the test
        // body but still runs TearDown.
        ASSERT_NO_FATAL_FAILURE(OpenDrawingWindow(kQuadPixelsWidth, kQuadPixelsHeight));
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    }
    void TearDown() override
    {
        CloseDrawingWindow();
    }
    // The screen as 0xAARRGGBB pixels.
    std::vector<uint32_t> Screen() { return ReadScreen(kQuadPixelsWidth, kQuadPixelsHeight); }
    // Rows run from the top, 64 pixels each, so (14, 21) is index 21 * 64 + 14 = 1358. Alpha is
    // dropped, so expected values are plain 0xRRGGBB. There is no range check: x and y must lie on
    // the screen.
    static uint32_t At(const std::vector<uint32_t>& screen, int x, int y) { return screen[static_cast<size_t>(y * kQuadPixelsWidth + x)] & 0xFFFFFFu; }
};

TEST_F(QuadPixels, AWholeTextureCoversExactlyItsPixels)
{
    std::vector<uint32_t> red(4 * 8, 0xFFFF0000u);
    const int id = GR_Texture_CreateFromData(4, 8, red.data(), red.size() * 4);
    ASSERT_TRUE(GR_Texture_Draw(id, 10.0f, 5.0f));
    const std::vector<uint32_t> screen = Screen();
    for (int y = 0; y < kQuadPixelsHeight; ++y) {
        for (int x = 0; x < kQuadPixelsWidth; ++x) {
            // Width 4 from x = 10 gives columns 10 to 13, height 8 from y = 5 gives rows 5 to 12;
            // the far edges are exclusive.
            const bool inside = x >= 10 && x < 14 && y >= 5 && y < 13;
            ASSERT_EQ(At(screen, x, y), inside ? 0xFF0000u : 0u) << "(" << x << ", " << y << ")";
        }
    }
}

}  // namespace

namespace {

TEST_F(QuadPixels, TheScreenRoundTripsThroughAPngAndTexturesAreReadWrittenAndCopied)
{
    // A drawn screen, saved as a PNG and decoded again, gives the same pixels.
    std::vector<uint32_t> pattern(8 * 8);
    // Every texel gets its own colour, so a shifted or flipped picture would not match. The
    // largest, for i = 63, is 0xBE3CB9, which stays below the alpha byte.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x030507u);
    const int id = GR_Texture_CreateFromData(8, 8, pattern.data(), pattern.size() * 4);
    GR_Texture_Draw(id, 3, 4);
    int w = 16, h = 16;
    uint32_t* block = GR_D3D_ReadScreenPixels(kQuadPixelsWidth, kQuadPixelsHeight, 0, 0, &w, &h);
    ASSERT_NE(block, nullptr);
    // The block is 16 pixels wide and starts at the screen's corner, so the picture drawn at (3,
    // 4) has its first texel in row 4, column 3, and its last in row 11, column 10.
    EXPECT_EQ(block[4 * 16 + 3], pattern[0]);
    EXPECT_EQ(block[11 * 16 + 10], pattern[63]);
    std::vector<uint8_t> rgba(static_cast<size_t>(w * h) * 4);
    for (int i = 0; i < w * h; ++i) {
        // The PNG writer is given bytes in the order red, green, blue, alpha, so each 0xAARRGGBB
        // value is taken apart: 0xFFBE3CB9 becomes BE, 3C, B9, FF. Alpha is forced to 255, so the
        // comparison below also needs the screen's own alpha to be 255.
        rgba[static_cast<size_t>(i) * 4] = static_cast<uint8_t>(block[i] >> 16);
        rgba[static_cast<size_t>(i) * 4 + 1] = static_cast<uint8_t>(block[i] >> 8);
        rgba[static_cast<size_t>(i) * 4 + 2] = static_cast<uint8_t>(block[i]);
        rgba[static_cast<size_t>(i) * 4 + 3] = 255;
    }
    // Must exist before the write: the relative name given to the PNG writer is looked for under
    // this object's save folder.
    TempWorld world;
    ASSERT_TRUE(write_png_file("round/trip.png", rgba.data(), w, h));
    std::ifstream in(world.save + "round/trip.png", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int fw = 0, fh = 0;
    uint32_t* decoded = GR_DecodeImageFile(file.data(), file.size(), &fw, &fh);
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(fw, w);
    EXPECT_EQ(std::memcmp(decoded, block, static_cast<size_t>(w * h) * 4), 0) << "the PNG holds the screen's pixels";
    MemoryManager_Free(decoded);
    MemoryManager_Free(block);

    // A 100 x 100 texture (128 x 128 on the device) read past its edge.
    std::vector<uint32_t> grey(100 * 100, 0xFF808080u);
    const int big = GR_Texture_CreateFromData(100, 100, grey.data(), grey.size() * 4);
    DeviceTexture* texture = GR_Texture_Get(big);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 128);
    EXPECT_DOUBLE_EQ(GR_Texture_GetWidth(big), 100.0 / 128.0);
    // Of the 20 x 20 block, columns and rows 0 to 7 are texture positions 120 to 127, past the
    // 100-pixel image but still in the texture; from 8 on they lie outside it.
    uint32_t* edge = GR_D3D_ReadTexturePixels(texture, 120, 120, 20, 20);
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge[0], 0u) << "beyond the image lies the texture's cleared rest";
    EXPECT_EQ(edge[7 * 20 + 7], 0u);
    EXPECT_EQ(edge[8 * 20 + 8], 0u) << "beyond the texture the block stays 0";
    MemoryManager_Free(edge);
    // Index 9 is texture position 99, the image's last column and row; index 10 is position 100,
    // the first past it.
    uint32_t* inside = GR_D3D_ReadTexturePixels(texture, 90, 90, 20, 20);
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside[0], 0xFF808080u);
    EXPECT_EQ(inside[9 * 20 + 9], 0xFF808080u);
    EXPECT_EQ(inside[10 * 20 + 10], 0u);
    MemoryManager_Free(inside);

    const std::vector<uint32_t> patch(10 * 10, 0xFF00FF00u);
    GR_D3D_WriteTexturePixels(patch.data(), texture, 20, 30, 10, 10);
    // One pixel more than the patch on each side: (1, 1) here is the patch's first pixel (20, 30),
    // (10, 10) its last (29, 39), and (0, 0) and (11, 11) are grey neighbours.
    uint32_t* around = GR_D3D_ReadTexturePixels(texture, 19, 29, 12, 12);
    ASSERT_NE(around, nullptr);
    EXPECT_EQ(around[0], 0xFF808080u);
    EXPECT_EQ(around[1 * 12 + 1], 0xFF00FF00u);
    EXPECT_EQ(around[10 * 12 + 10], 0xFF00FF00u);
    EXPECT_EQ(around[11 * 12 + 11], 0xFF808080u) << "exactly the written rectangle changed";
    MemoryManager_Free(around);
    // An empty rectangle yields no block, so there is nothing to free.
    EXPECT_EQ(GR_D3D_ReadTexturePixels(texture, 0, 0, 0, 5), nullptr);

    // Between render targets, with a negative source x cutting the copy.
    DeviceTexture* a = GR_D3D_CreateTexture(32, 32, 1, 2, TEXTURE_KIND_ARGB);
    DeviceTexture* b = GR_D3D_CreateTexture(32, 32, 1, 2, TEXTURE_KIND_ARGB);
    ASSERT_TRUE(a && b);
    const std::vector<uint32_t> red(32 * 32, 0xFFFF0000u);
    GR_D3D_WriteTexturePixels(red.data(), a, 0, 0, 32, 32);
    // Source columns -5 to -1 do not exist. The remaining 15, columns 0 to 14, keep their offset
    // and land in columns 5 to 19 instead of sliding to 0.
    EXPECT_EQ(GR_D3D_CopyTextureRegion(b, 0, 0, a, -5, 0, 20, 4), 0);
    uint32_t* copied = GR_D3D_ReadTexturePixels(b, 0, 0, 32, 1);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied[4], 0u);
    EXPECT_EQ(copied[5], 0xFFFF0000u) << "15 columns copied to x + 5";
    EXPECT_EQ(copied[19], 0xFFFF0000u);
    EXPECT_EQ(copied[20], 0u);
    MemoryManager_Free(copied);
    GR_D3D_FreeTexture(a);
    GR_D3D_FreeTexture(b);
}

}  // namespace

namespace {

TEST_F(QuadPixels, DrawingIntoARenderTargetKeepsItsRowsFromTheTop)
{
    const int target = GR_Texture_Create(16, 16, true, false, 0);
    DeviceTexture* surface = GR_Texture_Get(target);
    ASSERT_NE(surface, nullptr);
    std::vector<uint32_t> red(4 * 2, 0xFFFF0000u);
    const int small = GR_Texture_CreateFromData(4, 2, red.data(), red.size() * 4);

    ASSERT_TRUE(GR_D3D_PushRenderTargets());
    ASSERT_TRUE(GR_D3D_SetRenderTarget(0, surface));
    GR_D3D_SetViewport(0, 0, 16, 16);
    // View and viewport both match the 16 x 16 target, so one drawing unit is one of its pixels.
    GR_D3D_SetView(0, 0, 16, 16, 0);
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    GR_Texture_Draw(small, 1, 0);
    uint32_t* inside = GR_D3D_ReadTexturePixels(surface, 0, 0, 16, 16);
    ASSERT_NE(inside, nullptr);
    // The 4 x 2 quad at (1, 0) fills columns 1 to 4 of rows 0 and 1. Upside down it would lie in
    // rows 14 and 15, and these checks would fail.
    EXPECT_EQ(inside[0 * 16 + 1], 0xFFFF0000u) << "the quad's top row is the target's first";
    EXPECT_EQ(inside[1 * 16 + 4], 0xFFFF0000u);
    EXPECT_EQ(inside[2 * 16 + 1], 0xFF000000u);
    EXPECT_EQ(inside[0 * 16 + 0], 0xFF000000u);
    EXPECT_EQ(inside[0 * 16 + 5], 0xFF000000u);
    int w = 16, h = 16;
    uint32_t* screenRead = GR_D3D_ReadScreenPixels(16, 16, 0, 0, &w, &h);
    ASSERT_NE(screenRead, nullptr);
    EXPECT_EQ(std::memcmp(screenRead, inside, 16 * 16 * 4), 0) << "with a target set, the screen read reads the target";
    MemoryManager_Free(screenRead);
    MemoryManager_Free(inside);
    ASSERT_TRUE(GR_D3D_PopRenderTargets());

    // The target drawn on the back buffer shows the same way up.
    GR_D3D_SetViewport(0, 0, kQuadPixelsWidth, kQuadPixelsHeight);
    GR_D3D_SetView(0, 0, kQuadPixelsWidth, kQuadPixelsHeight, 0);
    GR_Texture_Draw(target, 10, 20);
    const std::vector<uint32_t> screen = Screen();
    EXPECT_EQ(At(screen, 11, 20), 0xFF0000u);
    EXPECT_EQ(At(screen, 14, 21), 0xFF0000u);
    EXPECT_EQ(At(screen, 11, 22), 0u);
    EXPECT_EQ(At(screen, 10, 20), 0u);
}

}  // namespace

namespace {

// Opaque white vertices are drawn by a program that leaves the colour out;
// a tint or an alpha anywhere in the draw must bring the colour back.
TEST_F(QuadPixels, TintsAreKeptWhetherOrNotTheDrawBeforeWasWhite)
{
    std::vector<uint32_t> red(4 * 4, 0xFFFF0000u);
    const int id = GR_Texture_CreateFromData(4, 4, red.data(), red.size() * 4);
    struct Case {
        float x;
        uint32_t colour;  // as the game gives it: blue, green, red
        float alpha;
        // When false, the quad stays in the batch and the next one joins it.
        bool flushAfter;
        uint32_t expected;
    };
    // The flushes make five draws: quads 0 and 5 together, 10, 15, then 20 and 25 together, and
    // 30. The tints are greys, so their channel order cannot affect the result. A tint scales the
    // red texel, 0x80 leaving 0x80 of 0xFF, and alpha 0.5 over black leaves about 127, or 0x7F.
    const Case cases[] = {
        {0, 0xFFFFFF, 1.0f, false, 0xFF0000u},  // white, then a tint in the same draw
        {5, 0x808080, 1.0f, true, 0x800000u},
        {10, 0xFFFFFF, 1.0f, true, 0xFF0000u},  // white alone
        {15, 0x404040, 1.0f, true, 0x400000u},  // a tint right after a white draw
        {20, 0xFFFFFF, 1.0f, false, 0xFF0000u},
        {25, 0xFFFFFF, 0.5f, true, 0x7F0000u},  // white with alpha, blended on black
        {30, 0xFFFFFF, 1.0f, true, 0xFF0000u},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(GR_Texture_DrawExt(id, 0.0f, 0.0f, c.x, 2.0f, 1.0f, 1.0f, 0.0f, c.colour, c.alpha));
        if (c.flushAfter) GraphicsFlush();
    }
    const std::vector<uint32_t> screen = Screen();
    for (const Case& c : cases) {
        const int x = static_cast<int>(c.x);
        // One level of slack allows for rounding, as half of 255 may come out as 127 or 128. Green
        // and blue get none, because the texel has neither.
        EXPECT_NEAR(static_cast<double>(At(screen, x + 1, 3) >> 16), static_cast<double>(c.expected >> 16), 1.0) << "quad at " << x;
        EXPECT_EQ(At(screen, x + 1, 3) & 0xFFFFu, 0u) << "quad at " << x;
        // Quads are 4 wide and 5 apart, so x + 4 is the empty column between neighbours.
        EXPECT_EQ(At(screen, x + 4, 3), 0u) << "right of the quad at " << x;
    }
}

}  // namespace

namespace {

// With flat shading each triangle takes its first vertex's colour, which
// shows which diagonal a quad was split along.
TEST_F(QuadPixels, QuadsSplitAlongTheDiagonalTheirKindNames)
{
    struct Case {
        int kind;
        uint32_t nearBottomRight, nearTopLeft;  // at (23, 20) and (9, 10)
    };
    // Corners top-left, top-right, bottom-right, bottom-left in red, green, blue, white.
    const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    // The corners run from (8, 8) to (24, 24). Split from top-left to bottom-right, (23, 20) has x
    // > y and falls in (0, 1, 2), red, while (9, 10) falls in (2, 3, 0), blue. Split the other
    // way, along x + y = 32, (23, 20) sums to 43 and falls in (1, 2, 3), green, while (9, 10) sums
    // to 19 and falls in (0, 1, 3), red.
    const Case cases[] = {
        {PRIM_QUADLIST, 0xFF0000u, 0x0000FFu},         // (0, 1, 2) and (2, 3, 0)
        {PRIM_QUADLIST_ACROSS, 0x00FF00u, 0xFF0000u},  // (0, 1, 3) and (1, 2, 3)
    };
    g_RenderStateManager.SetRenderState(RS_SHADEMODE, 1);
    for (const Case& c : cases) {
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
        // Asks for four vertices with no texture, so only the vertex colours count. They must be
        // filled in before the flush draws them.
        auto* v = static_cast<BatchVertex*>(GR_Batch_AllocVerts(c.kind, nullptr, BATCH_FORMAT_TEXTURED, 4));
        const float xs[4] = {8, 24, 24, 8}, ys[4] = {8, 8, 24, 24};
        for (int k = 0; k < 4; ++k) v[k] = BatchVertex{xs[k], ys[k], 0.0f, colours[k], 0.0f, 0.0f};
        GraphicsFlush();
        const std::vector<uint32_t> screen = Screen();
        EXPECT_EQ(At(screen, 23, 20), c.nearBottomRight) << "kind " << c.kind;
        EXPECT_EQ(At(screen, 9, 10), c.nearTopLeft) << "kind " << c.kind;
    }
    // The state manager is a global, so flat shading is undone here. The checks in the loop are
    // EXPECTs, so a wrong pixel does not skip this line.
    g_RenderStateManager.SetRenderState(RS_SHADEMODE, 2);
}

}  // namespace

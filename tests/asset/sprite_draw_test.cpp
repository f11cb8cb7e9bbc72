// Run-time sprites drawn through the OpenGL device on the software renderer:
// their textures and page entries, the view cull and the entries trimmed by a
// rebuilt collision mask.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/sdl_init.h"
#include "runner/asset/sprite.h"
#include "runner/core/memory_manager.h"
#include "runner/draw/sprite_draw.h"
#include "runner/graphics/bitmap.h"
#include "runner/graphics/display.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/window_geometry.h"
#include "tests/support/screen_pixels.h"

namespace {

// The window, the view and the screen readback all take this size, so a draw position is also a
// pixel position, and the distances in the cull test are measured from edges at 64 and 48.
constexpr int kSpriteScreenWidth = 64;
constexpr int kSpriteScreenHeight = 48;

class SpriteDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper returns from the helper alone. This macro makes SetUp
        // stop as well, so no view or clear is attempted without a window.
        ASSERT_NO_FATAL_FAILURE(OpenDrawingWindow(kSpriteScreenWidth, kSpriteScreenHeight));
        GR_D3D_SetView(0.0f, 0.0f, kSpriteScreenWidth, kSpriteScreenHeight, 0.0f);
        // Opaque black gives undrawn pixels a known value: Pixel returns 0 for them.
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
        Sprite_Init();
    }
    void TearDown() override
    {
        // The sprites go first, because deleting one releases its textures and that has to happen
        // while the window is still open. The projection flag is global state, so it is put back
        // for the next test.
        Sprite_Free();
        GR_D3D_SetCustomOrtho(false);
        CloseDrawingWindow();
    }
    // A run-time 4 x 4 sprite; opaque marks its opaque pixels (others clear).
    static CSprite* Make(uint32_t colour, bool (*opaque)(int x, int y))
    {
        std::vector<uint32_t> pixels(16);
        // Index i runs along the rows: i = 6 is column 2, row 1. Clear pixels are 0 in every
        // channel, alpha included.
        for (int i = 0; i < 16; ++i) pixels[static_cast<size_t>(i)] = opaque(i % 4, i / 4) ? colour : 0u;
        // The table owns the record. Tests must not delete the returned pointer; it goes with
        // Sprite_Delete or with Sprite_Free in TearDown.
        CSprite* sprite = Sprite_Data(Sprite_AddEmpty());
        sprite->LoadFromPixels(pixels.data(), 4, 4, 1, true, true, false, false, 0, 0, true);
        return sprite;
    }
    static uint32_t Pixel(int x, int y)
    {
        int w = 1, h = 1;
        uint32_t* block = GR_D3D_ReadScreenPixels(kSpriteScreenWidth, kSpriteScreenHeight, x, y, &w, &h);
        // The alpha byte is masked off, so expected colours are plain RGB. A failed readback gives
        // 0xDEAD, which no test expects, so it cannot pass for a black pixel.
        const uint32_t p = block != nullptr ? block[0] & 0xFFFFFFu : 0xDEADu;
        MemoryManager_Free(block);
        return p;
    }
    // Whether the draw put anything in the batch.
    static bool Batched(const std::function<void()>& draw)
    {
        // Flushing first moves earlier pending draws into the count before it is sampled. The
        // flush after the draw is needed too, as the batch has to be submitted before its draw
        // call shows in the count.
        GraphicsFlush();
        const int before = GR_Batch_DrawCallsThisFrame();
        draw();
        GraphicsFlush();
        return GR_Batch_DrawCallsThisFrame() > before;
    }
};

bool All(int, int) { return true; }
bool Centre(int x, int y) { return x >= 1 && x <= 2 && y >= 1 && y <= 2; }

TEST_F(SpriteDrawing, RunTimeFramesHaveTexturesAndOwnedEntries)
{
    CSprite* sprite = Make(0xFFFF0000u, All);
    ASSERT_EQ(sprite->m_frameCount, 1);
    ASSERT_EQ(sprite->m_textures.size(), 1u);
    const int slot = sprite->m_textures[0];
    EXPECT_TRUE(GR_Texture_Exists(slot));
    EXPECT_EQ(sprite->GetTexture(0), slot) << "a run-time sprite's texture value is its slot";
    EXPECT_EQ(sprite->GetTexture(-1), slot) << "frames are reduced";
    ASSERT_EQ(sprite->m_ownedEntries.size(), 1u);
    EXPECT_EQ(sprite->m_ownedEntries[0]->page, slot);
    EXPECT_EQ(GR_TPage_FromHandle(GR_TPage_Handle(sprite->m_ownedEntries[0])), sprite->m_ownedEntries[0])
        << "owned entries are known to the texture table";
    const SpriteRect bounds = sprite->GetFrameBounds(0);
    EXPECT_EQ(bounds.right, 4);
    EXPECT_EQ(sprite->GetFrameBounds(1).right, 0) << "a frame out of range has no bounds";
    const std::unique_ptr<TBitmap> copy(sprite->GetFrameTBitmap(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetWidth(), 4);
    EXPECT_EQ(sprite->GetFrameTBitmap(1), nullptr);

    SpriteDrawSimple(sprite, 0, 10.0f, 5.0f);
    GraphicsFlush();
    // Drawn at (10, 5), the 4 x 4 frame covers x 10 to 13 and y 5 to 8, so (13, 8) is its last
    // pixel and (14, 8) the first one beyond it.
    EXPECT_EQ(Pixel(10, 5), 0xFF0000u);
    EXPECT_EQ(Pixel(13, 8), 0xFF0000u);
    EXPECT_EQ(Pixel(14, 8), 0u);

    // Taken before the delete, so that the lookup afterwards does not go through the sprite.
    const TPageEntry* entry = sprite->m_ownedEntries[0];
    ASSERT_TRUE(Sprite_Delete(sprite->m_index));
    EXPECT_FALSE(GR_Texture_Exists(slot)) << "deleting a sprite releases its textures";
    EXPECT_EQ(GR_TPage_FromHandle(GR_TPage_Handle(entry)), nullptr) << "and its entries";
}

TEST_F(SpriteDrawing, SpritesOutsideTheViewByMoreThanTheirRadiusAreNotDrawn)
{
    CSprite* sprite = Make(0xFF00FF00u, All);
    ASSERT_EQ(sprite->m_boundingRadius, 6);  // ceil(sqrt(4^2 + 4^2))
    EXPECT_TRUE(Batched([&] { SpriteDrawSimple(sprite, 0, 10.0f, 10.0f); }));
    EXPECT_FALSE(Batched([&] { SpriteDrawSimple(sprite, 0, -10.0f, 10.0f); })) << "10 left of the view, radius 6";
    EXPECT_TRUE(Batched([&] { SpriteDrawSimple(sprite, 0, -5.0f, 10.0f); })) << "5 left: within the radius";
    // The view ends at y = 48, so 60 is 12 past it, twice the radius of 6.
    EXPECT_FALSE(Batched([&] { SpriteDraw(sprite, 0, 10.0f, 60.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f); })) << "below";
    EXPECT_TRUE(Batched([&] { SpriteDraw(sprite, 0, -10.0f, 10.0f, 2.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f); }))
        << "scaled twice, the radius is 12";
    EXPECT_FALSE(Batched([&] { SpriteDrawGeneral(sprite, 0, 0, 0, 4, 4, 80.0f, 10.0f, 1, 1, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                                  0xFFFFFF, 1.0f); }));
    // A moved view moves the rectangle.
    GR_D3D_SetView(-20.0f, 0.0f, kSpriteScreenWidth, kSpriteScreenHeight, 0.0f);
    // The view now starts at x = -20, so the same draw at -10 that was culled above lies inside
    // it.
    EXPECT_TRUE(Batched([&] { SpriteDrawSimple(sprite, 0, -10.0f, 10.0f); }));
    GR_D3D_SetView(0.0f, 0.0f, kSpriteScreenWidth, kSpriteScreenHeight, 0.0f);
    // A custom projection can show anything.
    GR_D3D_SetCustomOrtho(true);
    EXPECT_TRUE(Batched([&] { SpriteDrawSimple(sprite, 0, -100.0f, 10.0f); }));
    // Stretched, part and tiled draws are not culled.
    GR_D3D_SetCustomOrtho(false);
    // With the custom projection off the cull applies again, so this draw, 100 left of the view,
    // reaches the batch just because stretched draws skip the test.
    EXPECT_TRUE(Batched([&] { SpriteDrawStretched(sprite, 0, -100.0f, 10.0f, 8.0f, 8.0f, 0xFFFFFF, 1.0f); }));
}

TEST_F(SpriteDrawing, AnAutomaticMaskTrimsOwnedEntriesToTheVisiblePixels)
{
    CSprite* sprite = Make(0xFF0000FFu, Centre);
    sprite->CollisionMask(true, 0, {}, 0, 0);
    const TPageEntry& e = *sprite->m_ownedEntries[0];
    // The opaque square is columns and rows 1 to 2 of the frame. The entry therefore starts at (1,
    // 1) with size 2 x 2, and the offsets record the 1 pixel cut from the left and top.
    EXPECT_EQ(e.x, 1);
    EXPECT_EQ(e.y, 1);
    EXPECT_EQ(e.xOffset, 1);
    EXPECT_EQ(e.yOffset, 1);
    EXPECT_EQ(e.width, 2);
    EXPECT_EQ(e.cropHeight, 2);
    EXPECT_EQ(sprite->m_bbox.left, 1);
    EXPECT_EQ(sprite->m_bbox.right, 2);
    // Trimmed, the frame still lands where its pixels were.
    SpriteDrawSimple(sprite, 0, 20.0f, 20.0f);
    GraphicsFlush();
    // Position 20 plus offset 1 puts the square at 21 to 22. Were the offset lost, blue would
    // appear at (20, 20), which must stay black.
    EXPECT_EQ(Pixel(21, 21), 0x0000FFu);
    EXPECT_EQ(Pixel(22, 22), 0x0000FFu);
    EXPECT_EQ(Pixel(23, 22), 0u);
    EXPECT_EQ(Pixel(20, 20), 0u);
}

}  // namespace

// Surfaces on the OpenGL device (software renderer): targets nested through
// the stack, the application surface presented into the window, the surface
// draws, read-back, copies, the manual clear, further render targets and fog.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/sdl_init.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/bitmap.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/display.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/window_geometry.h"
#include "tests/support/screen_pixels.h"

namespace {

// Checks surfaces by drawing small scenes with known pixels and reading them back from the
// graphics device. A typical test creates a surface, binds it as target, clears and fills it,
// resets the target and compares pixels. Binding pushes onto a stack and a reset pops it, so the
// two have to pair up, and a screen read follows whichever target is bound at that moment. Colours
// passed to clears and draws hold red in the low byte, while pixels read back are 0xRRGGBB:
// 0x0000FF goes in and 0xFF0000 comes out.
constexpr int kSurfacePixelsWidth = 64;
constexpr int kSurfacePixelsHeight = 48;

// Gives each test its own window, cleared to black, plus static helpers that read pixels back
// without alpha. Tests can therefore compare against plain 0xRRGGBB values, and an untouched
// window pixel reads as 0.
class SurfacePixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion inside a helper function returns from that helper alone. The wrapper
        // makes SetUp stop as well, so the clear below does not run without a window.
        ASSERT_NO_FATAL_FAILURE(OpenDrawingWindow(kSurfacePixelsWidth, kSurfacePixelsHeight));
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    }
    void TearDown() override
    {
        // Runs even when a test stopped at a failed ASSERT. Manual clearing is switched on by one
        // of the tests and has to be off again before the next one starts.
        GR_D3D_SetManualClears(false);
        CloseDrawingWindow();
    }
    // The current target's pixels (0xRRGGBB) over w x h.
    static std::vector<uint32_t> Screen(int w = kSurfacePixelsWidth, int h = kSurfacePixelsHeight)
    {
        // The call below takes w by value and also by address, so the requested width is kept
        // aside for sizing the copy.
        const int width = w;
        uint32_t* block = GR_D3D_ReadScreenPixels(w, h, 0, 0, &w, &h);
        // ASSERT macros need a function returning void, so a failed read is recorded with EXPECT
        // and an empty vector is returned.
        EXPECT_NE(block, nullptr);
        if (block == nullptr) return {};
        std::vector<uint32_t> out(static_cast<size_t>(width) * static_cast<size_t>(h));
        for (size_t i = 0; i < out.size(); ++i) out[i] = block[i] & 0xFFFFFFu;
        // The block belongs to the caller and comes from the memory manager, so it is released
        // there once the pixels are copied.
        MemoryManager_Free(block);
        return out;
    }
    // Reads a surface by id, whether or not it is the current target, so tests use it after the
    // reset. The size comes from the surface itself, and pixel (x, y) is at index y * width + x.
    static std::vector<uint32_t> SurfacePixelsOf(int id)
    {
        const int w = GR_Surface_GetWidth(id), h = GR_Surface_GetHeight(id);
        uint32_t* block = GR_Surface_ReadPixels(id, 0, 0, w, h);
        EXPECT_NE(block, nullptr);
        if (block == nullptr) return {};
        std::vector<uint32_t> out(block, block + static_cast<size_t>(w) * static_cast<size_t>(h));
        for (uint32_t& p : out) p &= 0xFFFFFFu;
        MemoryManager_Free(block);
        return out;
    }
    // Draws a filled rectangle whose far corner is included: Fill(2, 2, 5, 5) covers 4 x 4 pixels
    // and Fill(0, 0, 0, 0) exactly one. The colour has red in its low byte.
    static void Fill(float x1, float y1, float x2, float y2, uint32_t colour)
    {
        GR_Draw_SetColour(colour);
        GR_Draw_Rectangle(x1, y1, x2, y2, false);
    }
};

TEST_F(SurfacePixels, NestedTargetsDrawIntoEachSurfaceAndRestoreViewportViewAndTheBackBuffer)
{
    EXPECT_EQ(GR_Surface_Create(16, 8, -1), 0);
    EXPECT_EQ(GR_Surface_Create(4, 4, -1), 1);
    // Ids 0 and 1 are taken at this point. Freeing 0 leaves a gap, and the next surface still gets
    // 2 instead of filling it.
    GR_Surface_Free(0, false);
    const int a = GR_Surface_Create(16, 8, -1);
    EXPECT_EQ(a, 2) << "a freed id is not reused while the counter runs";
    const int b = 1;

    GR_D3D_SetViewport(0, 0, kSurfacePixelsWidth, kSurfacePixelsHeight);
    // An offset and rotated view is set before the first bind, so a restore that merely rebuilt a
    // default view would show up in the checks on view[0] and view[4].
    GR_D3D_SetView(10.0f, 5.0f, 64.0f, 48.0f, 30.0f);
    ASSERT_TRUE(GR_Surface_SetTarget(a));
    EXPECT_EQ(GR_D3D_GetViewport().width, 16);
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 7);  // red, script order
    Fill(2, 2, 5, 5, 0xFF0000);
    ASSERT_TRUE(GR_Surface_SetTarget(b));
    EXPECT_EQ(GR_Surface_TargetOf(0), b);
    GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, 7);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(GR_Surface_TargetOf(0), a);
    EXPECT_EQ(GR_D3D_GetViewport().height, 8);
    // Touches the last pixel of the 16 x 8 surface. If the viewport had stayed at the 4 x 4 of the
    // nested target, this pixel would keep its red clear colour.
    Fill(15, 7, 15, 7, 0x00FFFF);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    EXPECT_EQ(GR_Surface_TargetOf(0), -1);
    const DeviceViewport viewport = GR_D3D_GetViewport();
    EXPECT_EQ(viewport.width, kSurfacePixelsWidth);
    EXPECT_EQ(viewport.height, kSurfacePixelsHeight);
    float view[5];
    GR_D3D_GetView(view);
    EXPECT_FLOAT_EQ(view[0], 10.0f);
    EXPECT_FLOAT_EQ(view[4], 30.0f) << "the rotated view comes back exactly";
    EXPECT_FALSE(GR_Surface_ResetTarget()) << "nothing left to pop";

    const std::vector<uint32_t> pixels = SurfacePixelsOf(a);
    ASSERT_EQ(pixels.size(), 16u * 8u);
    EXPECT_EQ(pixels[0], 0xFF0000u);
    // The fill covers columns and rows 2 to 5, so (2, 2) and (5, 5) are blue and (6, 6) just
    // outside is still red.
    EXPECT_EQ(pixels[2 * 16 + 2], 0x0000FFu);
    EXPECT_EQ(pixels[5 * 16 + 5], 0x0000FFu);
    EXPECT_EQ(pixels[6 * 16 + 6], 0xFF0000u);
    EXPECT_EQ(pixels[7 * 16 + 15], 0xFFFF00u) << "the far corner after the nested reset";
    EXPECT_EQ(SurfacePixelsOf(b)[0], 0x00FF00u);
    EXPECT_EQ(Screen()[0], 0u) << "the back buffer was not drawn into";
}

TEST_F(SurfacePixels, TheNinthNestedTargetOverflowsTheDeviceStackAndItsResetComesOneFrameEarly)
{
    const int id = GR_Surface_Create(4, 4, -1);
    for (int i = 0; i < 8; ++i) ASSERT_EQ(GR_Surface_SetTargetExt(0, id), SurfaceTargetResult::Set) << i;
    // Eight binds fit. The ninth reports StackFull but still counts on the surface stack, which is
    // why the depth below is 9 and not 8.
    EXPECT_EQ(GR_Surface_SetTargetExt(0, id), SurfaceTargetResult::StackFull);
    EXPECT_EQ(GR_Surface_StackDepth(), 9);
    // Eight resets succeed and the ninth fails, so of the 9 frames one is left over.
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(GR_Surface_ResetTarget()) << i;
    EXPECT_FALSE(GR_Surface_ResetTarget());
    EXPECT_EQ(GR_Surface_StackDepth(), 1) << "one frame stays on the surface stack";
    // Slot 4 is refused although the surface exists, and id 99 is refused because no such surface
    // was made. Both are told apart from StackFull by the result value.
    EXPECT_EQ(GR_Surface_SetTargetExt(4, id), SurfaceTargetResult::Refused);
    EXPECT_EQ(GR_Surface_SetTargetExt(0, 99), SurfaceTargetResult::Refused);
    // A size beyond the device's exists as a surface without a texture,
    // refused as a target, and takes no memory for its pixels.
    const int huge = GR_Surface_Create(100000, 100000, -1);
    EXPECT_TRUE(GR_Surface_Exists(huge));
    EXPECT_EQ(GR_Surface_SetTargetExt(0, huge), SurfaceTargetResult::Refused);
    EXPECT_FALSE(GR_Surface_Draw(huge, 0, 0));
}

TEST_F(SurfacePixels, SurfacesDrawPlacedScaledInPartsTiledAndReadBackOutsideTheirBounds)
{
    const int s = GR_Surface_Create(4, 2, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(s));
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 7);
    Fill(0, 0, 0, 0, 0xFFFFFF);  // white top-left pixel
    ASSERT_TRUE(GR_Surface_ResetTarget());

    // Each draw gets its own area of the window so that results cannot overlap. The source is 4 x
    // 2, red with one white pixel at its top left, which shows where scaling and tiling put the
    // origin.
    ASSERT_TRUE(GR_Surface_Draw(s, 1, 1));
    // Scaled by 2 and 3, the surface covers x 10 to 17 and y 1 to 6, and its white pixel becomes x
    // 10 to 11, y 1 to 3.
    ASSERT_TRUE(GR_Surface_DrawExt(s, 10, 1, 2, 3, 0, 0xFFFFFF, 1));
    ASSERT_TRUE(GR_Surface_DrawStretched(s, 20, 1, 8, 8, 0xFFFFFF, 1));
    ASSERT_TRUE(GR_Surface_DrawPart(s, 1, 0, 2, 2, 30, 1, 1, 1, 0xFFFFFF, 1));
    // The tiled area is 9 x 4 from (0, 40). Tiles start at x 0, 4 and 8 and at y 40 and 42, so the
    // third tile is cut to its first column: white at (8, 42), red at (8, 43).
    ASSERT_TRUE(GR_Surface_DrawTiled(s, 0, 40, 1, 1, true, true, 0, 40, 9, 4, 0xFFFFFF, 1));
    EXPECT_FALSE(GR_Surface_Draw(77, 0, 0));
    const std::vector<uint32_t> screen = Screen();
    const auto at = [&](int x, int y) { return screen[static_cast<size_t>(y * kSurfacePixelsWidth + x)]; };
    EXPECT_EQ(at(1, 1), 0xFFFFFFu);
    EXPECT_EQ(at(4, 2), 0xFF0000u);
    EXPECT_EQ(at(5, 1), 0u);
    EXPECT_EQ(at(11, 3), 0xFFFFFFu) << "2 x 3 white corner";
    EXPECT_EQ(at(12, 3), 0xFF0000u);
    EXPECT_EQ(at(17, 6), 0xFF0000u);
    EXPECT_EQ(at(18, 6), 0u);
    EXPECT_EQ(at(21, 4), 0xFFFFFFu) << "stretched 2 x 4";
    EXPECT_EQ(at(27, 8), 0xFF0000u);
    EXPECT_EQ(at(28, 8), 0u);
    EXPECT_EQ(at(30, 1), 0xFF0000u) << "the part starts right of the white pixel";
    EXPECT_EQ(at(32, 1), 0u);
    EXPECT_EQ(at(0, 40), 0xFFFFFFu);
    EXPECT_EQ(at(4, 42), 0xFFFFFFu) << "tiled again below and right";
    EXPECT_EQ(at(8, 42), 0xFFFFFFu);
    EXPECT_EQ(at(8, 43), 0xFF0000u);

    // A grab reaching outside the surface is zero there.
    TBitmap* grab = GR_Surface_GrabBitmap(s, -2, -1, 4, 4);
    ASSERT_NE(grab, nullptr);
    EXPECT_EQ(grab->GetWidth(), 4);
    // Reads one pixel with its alpha, so a position outside the surface (0) differs from opaque
    // black. The copy is taken while the row is locked, because the pointer belongs to the lock.
    const auto pixel = [&](int x, int y) {
        uint8_t* row = nullptr;
        int pitch = 0;
        grab->Lock(y, &row, &pitch);
        uint32_t p = 0;
        std::memcpy(&p, row + x * 4, 4);
        grab->Unlock();
        return p;
    };
    EXPECT_EQ(pixel(0, 0), 0u);
    EXPECT_EQ(pixel(1, 1), 0u);
    // Grab pixel (x, y) is surface pixel (x - 2, y - 1). So (2, 1) is the white (0, 0), (3, 1) is
    // the red (1, 0), and (3, 3) is (1, 2), one row below the surface.
    EXPECT_EQ(pixel(2, 1), 0xFFFFFFFFu) << "the surface's white pixel at its offset";
    EXPECT_EQ(pixel(3, 1), 0xFFFF0000u);
    EXPECT_EQ(pixel(3, 3), 0u);
    delete grab;
    EXPECT_EQ(GR_Surface_GrabBitmap(77, 0, 0, 1, 1), nullptr);
    // A block larger than any texture is refused, not allocated.
    EXPECT_EQ(GR_Surface_ReadPixels(s, -1, -1, 100000, 100000), nullptr);
    EXPECT_EQ(GR_D3D_ReadTexturePixels(GR_Texture_Get(GR_Surface_GetTexture(s)), 0, 0, 100000, 100000), nullptr);
}

TEST_F(SurfacePixels, ACopyIsClippedToBothSurfacesAndTheScreenReadsTheTargetSurface)
{
    const int from = GR_Surface_Create(8, 8, -1), to = GR_Surface_Create(8, 8, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(from));
    GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, 7);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    ASSERT_TRUE(GR_Surface_SetTarget(to));
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 7);
    // Has to run before the reset, since afterwards the same call would read the window.
    EXPECT_EQ(Screen(8, 8)[0], 0xFF0000u) << "the screen read is the target surface";
    ASSERT_TRUE(GR_Surface_ResetTarget());
    // Source columns -5 to 2 are clipped to 0 to 2, which moves the destination from x 2 to 7. The
    // 8-wide target then cuts columns 8 and 9, leaving column 7 in rows 3 and 4.
    ASSERT_TRUE(GR_Surface_Copy(to, 2, 3, from, -5, 0, 8, 2));
    // The copy leaves no target bound behind it; a leftover frame would send later drawing to the
    // wrong place.
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    const std::vector<uint32_t> pixels = SurfacePixelsOf(to);
    EXPECT_EQ(pixels[3 * 8 + 6], 0xFF0000u) << "source x -5 moves the copy 5 right";
    EXPECT_EQ(pixels[3 * 8 + 7], 0x00FF00u);
    EXPECT_EQ(pixels[4 * 8 + 7], 0x00FF00u);
    EXPECT_EQ(pixels[5 * 8 + 7], 0xFF0000u);
    EXPECT_FALSE(GR_Surface_Copy(to, 0, 0, 55, 0, 0, 1, 1));
}

TEST_F(SurfacePixels, TheApplicationSurfaceIsMadeResizedPresentedAndFreedWhenSwitchedOff)
{
    GR_AppSurface_Prepare(kSurfacePixelsWidth, kSurfacePixelsHeight);
    const int app = GR_AppSurface_Id();
    ASSERT_TRUE(GR_Surface_Exists(app));
    EXPECT_EQ(GR_Surface_GetWidth(app), kSurfacePixelsWidth);
    ASSERT_TRUE(GR_Surface_SetTarget(app));
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 7);
    Fill(3, 4, 3, 4, 0xFFFFFF);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    GR_Surface_Free(app, false);
    EXPECT_TRUE(GR_Surface_Exists(app)) << "only a forced free frees the application surface";
    GR_AppSurface_Present(kSurfacePixelsWidth, kSurfacePixelsHeight);
    std::vector<uint32_t> screen = Screen();
    EXPECT_EQ(screen[4 * kSurfacePixelsWidth + 3], 0xFFFFFFu);
    EXPECT_EQ(screen[0], 0xFF0000u);
    EXPECT_EQ(screen[kSurfacePixelsHeight * kSurfacePixelsWidth - 1], 0xFF0000u);

    // A resize waits for the next frame's set-up; the cached size answers.
    GR_AppSurface_RequestResize(16, 12);
    EXPECT_EQ(GR_Surface_GetWidth(app), kSurfacePixelsWidth);
    // The window size is passed again, yet the pending 16 x 12 request decides the size. The
    // surface keeps its id, so app stays valid across the resize.
    GR_AppSurface_Prepare(kSurfacePixelsWidth, kSurfacePixelsHeight);
    EXPECT_EQ(GR_Surface_GetWidth(app), 16);
    EXPECT_EQ(GR_Surface_GetHeight(app), 12);
    // Presented stretched: each surface pixel covers 4 x 4 window pixels.
    ASSERT_TRUE(GR_Surface_SetTarget(app));
    GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, 7);
    Fill(1, 1, 1, 1, 0xFFFFFF);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    GR_AppSurface_Present(kSurfacePixelsWidth, kSurfacePixelsHeight);
    screen = Screen();
    // With a scale of 64 / 16 = 4 and 48 / 12 = 4, surface pixel (1, 1) fills window pixels 4 to 7
    // both ways. (8, 8) is already the next pixel and green.
    EXPECT_EQ(screen[4 * kSurfacePixelsWidth + 4], 0xFFFFFFu);
    EXPECT_EQ(screen[7 * kSurfacePixelsWidth + 7], 0xFFFFFFu);
    EXPECT_EQ(screen[8 * kSurfacePixelsWidth + 8], 0x00FF00u);

    GR_AppSurface_SetEnabled(false);
    // Switching off is followed by a Prepare call before the surface is expected to be gone. After
    // that its old id answers with width -1.
    GR_AppSurface_Prepare(kSurfacePixelsWidth, kSurfacePixelsHeight);
    EXPECT_FALSE(GR_Surface_Exists(app));
    EXPECT_EQ(GR_AppSurface_Id(), APP_SURFACE_NONE);
    EXPECT_EQ(GR_Surface_GetWidth(app), -1);
}

TEST_F(SurfacePixels, ClearsReachEveryBoundTargetAndTheManualClearCoversTheViewportExactly)
{
    const int a = GR_Surface_Create(8, 8, -1), b = GR_Surface_Create(8, 8, -1);
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual clear" : "device clear");
        GR_D3D_SetManualClears(manual);
        ASSERT_TRUE(GR_Surface_SetTarget(a));
        ASSERT_EQ(GR_Surface_SetTargetExt(1, b), SurfaceTargetResult::Set);
        EXPECT_EQ(GR_D3D_GetViewport().width, 8) << "slot 1 leaves the viewport";
        // The two passes clear to different colours, blue when manual and green otherwise, so
        // pixels left from the first pass cannot satisfy the second.
        GR_D3D_Clear(manual ? 0xFFFF0000u : 0xFF00FF00u, 1.0f, 0, 1);
        // Drawing writes slot 0 only.
        Fill(0, 0, 0, 0, 0xFFFFFF);
        // One reset is enough for both slots, although slot 1 was bound by a separate call.
        ASSERT_TRUE(GR_Surface_ResetTarget());
        EXPECT_EQ(GR_Surface_TargetOf(1), -1) << "the reset puts back slot 1 as it was";
        const uint32_t cleared = manual ? 0x0000FFu : 0x00FF00u;
        const std::vector<uint32_t> first = SurfacePixelsOf(a), second = SurfacePixelsOf(b);
        EXPECT_EQ(first[0], 0xFFFFFFu);
        EXPECT_EQ(second[0], cleared);
        // Starts at 1 because pixel 0 was painted white in slot 0 and has been checked on its own
        // above.
        for (size_t i = 1; i < first.size(); ++i) {
            ASSERT_EQ(first[i], cleared) << i;
            ASSERT_EQ(second[i], cleared) << i;
        }
    }
    // The manual clear leaves the states and matrices it found: a quad
    // drawn after it lands where it would have.
    GR_D3D_SetManualClears(true);
    GR_D3D_SetViewport(0, 0, kSurfacePixelsWidth, kSurfacePixelsHeight);
    GR_D3D_SetView(0, 0, kSurfacePixelsWidth, kSurfacePixelsHeight, 0);
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 3);
    Fill(10, 10, 11, 11, 0xFFFFFF);
    const std::vector<uint32_t> screen = Screen();
    EXPECT_EQ(screen[10 * kSurfacePixelsWidth + 10], 0xFFFFFFu);
    EXPECT_EQ(screen[11 * kSurfacePixelsWidth + 11], 0xFFFFFFu);
    EXPECT_EQ(screen[12 * kSurfacePixelsWidth + 12], 0u);
    EXPECT_EQ(screen[0], 0u);
}

TEST_F(SurfacePixels, ExponentialFogFollowsDepthAndDensity)
{
    // The 2-D view puts draw depth 0 half way into the depth range, so the
    // table fog depth is about 0.5: a white quad keeps exp(-0.5) or exp(-0.25)
    // of its colour against black fog, and all of it without fog.
    const auto drawnWith = [&](uint32_t mode) {
        g_RenderStateManager.SetRenderState(RS_FOGENABLE, mode != 0 ? 1 : 0);
        g_RenderStateManager.SetRenderState(RS_FOGTABLEMODE, mode);
        g_RenderStateManager.SetRenderState(RS_FOGCOLOR, 0xFF000000u);
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
        Fill(0, 0, 3, 3, 0xFFFFFF);
        return static_cast<int>(Screen()[kSurfacePixelsWidth + 1] & 0xFF);
    };
    EXPECT_EQ(drawnWith(0), 255);
    // Mode 1 is expected near 154.7 and mode 2, where the exponent is squared (0.5 * 0.5), near
    // 198.6. The tolerance of 3 allows for the approximate depth and for rounding.
    EXPECT_NEAR(drawnWith(1), 255.0 * std::exp(-0.5), 3.0);
    EXPECT_NEAR(drawnWith(2), 255.0 * std::exp(-0.25), 3.0);
}

}  // namespace

namespace {

// What is drawn into a surface matches what the same drawing gives in the
// back buffer, also where a primitive falls exactly between pixel rows.
TEST_F(SurfacePixels, DrawingIntoASurfaceGivesTheBackBuffersPixels)
{
    // Sets its own viewport and views, so it gives the same scene whichever target is bound. In
    // the first view y 6 lands on pixel coordinate 12, the edge between rows 11 and 12, where a
    // rounding difference between targets would show.
    const auto drawScene = [&] {
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
        GR_D3D_SetViewport(0, 0, kSurfacePixelsWidth, kSurfacePixelsHeight);
        GR_D3D_SetView(0, 0, kSurfacePixelsWidth / 2.0f, kSurfacePixelsHeight / 2.0f, 0);  // every unit 2 x 2 pixels
        GR_Draw_SetColour(0xFFFFFF);
        GR_Draw_Line(2, 6, 20, 6);
        GR_Draw_Point(5, 10);
        GR_D3D_SetView(0, 0, kSurfacePixelsWidth, kSurfacePixelsHeight, 0);
        GR_Draw_Point(40, 30);
        GR_Draw_Line(30, 40, 50, 40);
        // Submits what is still batched while the intended target is bound.
        GraphicsFlush();
    };
    drawScene();
    const std::vector<uint32_t> back = Screen();
    const int s = GR_Surface_Create(kSurfacePixelsWidth, kSurfacePixelsHeight, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(s));
    drawScene();
    const std::vector<uint32_t> onSurface = Screen();
    ASSERT_TRUE(GR_Surface_ResetTarget());
    ASSERT_EQ(back.size(), onSurface.size());
    int lit = 0;
    for (size_t i = 0; i < back.size(); ++i) {
        lit += back[i] != 0 ? 1 : 0;
        EXPECT_EQ(onSurface[i], back[i]) << "(" << i % kSurfacePixelsWidth << ", " << i / kSurfacePixelsWidth << ")";
    }
    // Two black images would also be equal, so this makes sure the scene really drew something.
    // The first line alone spans 18 units, about 36 pixels.
    EXPECT_GT(lit, 20);
}

}  // namespace

namespace {

// A surface's depth and stencil buffer is left out while nothing tests them;
// clears made meanwhile, whole or over part of the surface, must still be
// there when a stencil test comes, and so must what it held before.
TEST_F(SurfacePixels, StencilClearsMadeWhileNothingTestsItAreThereWhenATestComes)
{
    const int s = GR_Surface_Create(16, 16, -1);
    // Turns on an equality test against ref, or turns testing off when ref is 0. Stencil value 0
    // can therefore not be tested for through this helper.
    auto stencilTest = [](uint32_t ref) {
        g_RenderStateManager.SetRenderState(RS_STENCILENABLE, ref != 0 ? 1 : 0);
        g_RenderStateManager.SetRenderState(RS_STENCILFUNC, 3);  // equal
        g_RenderStateManager.SetRenderState(RS_STENCILREF, ref);
    };
    ASSERT_TRUE(GR_Surface_SetTarget(s));
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    GR_D3D_SetViewport(4, 4, 8, 8);
    // Writes stencil value 3 within the 8 x 8 viewport alone, columns and rows 4 to 11. The rest
    // keeps the 0 from the full clear.
    GR_D3D_Clear(0, 1.0f, 3, 4);
    GR_D3D_SetViewport(0, 0, 16, 16);
    Fill(0, 0, 15, 15, 0x00FF00);  // no test: everywhere
    stencilTest(3);
    Fill(0, 0, 15, 15, 0xFFFFFF);
    stencilTest(0);
    ASSERT_TRUE(GR_Surface_ResetTarget());

    // Binding again checks that the 3s survive an unbind. The next clear adds 7s in the top-left 4
    // x 4 while testing is off, and must not disturb them.
    ASSERT_TRUE(GR_Surface_SetTarget(s));
    GR_D3D_SetViewport(0, 0, 4, 4);
    GR_D3D_Clear(0, 1.0f, 7, 4);
    GR_D3D_SetViewport(0, 0, 16, 16);
    stencilTest(3);
    Fill(0, 0, 15, 15, 0x0000FF);
    stencilTest(7);
    Fill(0, 0, 15, 15, 0xFF00FF);
    stencilTest(0);
    ASSERT_TRUE(GR_Surface_ResetTarget());

    const std::vector<uint32_t> pixels = SurfacePixelsOf(s);
    ASSERT_EQ(pixels.size(), 256u);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Final colours: red where the stencil is 3, as the later fill covers the white one;
            // magenta where it is 7; green elsewhere, from the untested fill. A lost clear would
            // leave green in its square.
            const bool three = x >= 4 && x < 12 && y >= 4 && y < 12, seven = x < 4 && y < 4;
            const uint32_t expected = three ? 0xFF0000u : seven ? 0xFF00FFu : 0x00FF00u;
            ASSERT_EQ(pixels[static_cast<size_t>(y * 16 + x)], expected) << "(" << x << ", " << y << ")";
        }
    }
    GR_Surface_Free(s, false);
}

}  // namespace

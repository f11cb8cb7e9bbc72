/*
 * Opens and closes the frame on the graphics device and keeps the viewport, view and culling
 * rectangles that go with it. Start_Frame and End_Frame move the scene depth between 0 and 1, and
 * a clear takes effect only while it is 1. Setting a view stores it, derives the culling rectangle
 * and sends new matrices; the world-space rectangle is only marked stale and is worked out again
 * by GR_Cull_Update. Work that changes device state flushes the vertex batch first, so that
 * vertices already queued are drawn under the old state.
 */
#include "runner/graphics/frame_cycle.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "runner/core/memory_manager.h"
#include "runner/core/timing.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/bitmap.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/display.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/vertex_batch.h"

namespace {

constexpr float kPi180 = 3.14159265358979f / 180.0f;

struct FrameState {
    // 1 between Start_Frame and End_Frame, otherwise 0.
    int sceneDepth = 0;
    DeviceViewport viewport{-1, -1, -1, -1, 0.0f, 1.0f};
    // x, y, width, height and angle, in that order.
    float view[5] = {-1, -1, -1, -1, -1};
    CullRect viewCull;
    // viewCull carried through the inverse world matrix; out of date while cullStale is set.
    CullRect worldCull;
    bool cullStale = true;
    DisplayFrameCounts counts;
    int64_t presentMicros = 0;
};
FrameState g_Frame;

}  // namespace

bool Start_Frame()
{
    // Counted before the device check, so attempts without a device are included.
    ++g_Frame.counts.started;
    GraphicsDevice* device = GR_Device();
    if (device == nullptr) return false;
    // A second call while the scene is open changes nothing more and still answers true.
    if (g_Frame.sceneDepth == 0) {
        // A GL context is never lost, so there is no reset to run here.
        device->BeginScene();
        GR_D3D_PopAllRenderTargets();
        Debug_TimingStartFrame();
        g_Frame.sceneDepth = 1;
    }
    return true;
}

int64_t GR_D3D_LastPresentMicros() { return g_Frame.presentMicros; }

bool End_Frame(bool present)
{
    if (present) ++g_Frame.counts.presented;
    GraphicsDevice* device = GR_Device();
    if (device == nullptr) return false;
    if (g_Frame.sceneDepth == 1) {
        // Queued game drawing goes out before the debug drawing ends the frame.
        GraphicsFlush();
        Debug_EndFrame();
        // From here on GR_D3D_Clear does nothing until the next Start_Frame.
        g_Frame.sceneDepth = 0;
        // Flushed on both sides of the target step, so that nothing queued crosses it, and all of
        // it before the batch closes its frame and the scene ends.
        GraphicsFlush();
        GR_D3D_EndFrameTargets();
        GraphicsFlush();
        GR_Batch_EndFrame();
        device->EndScene();
        GR_D3D_PopAllRenderTargets();
    }
    // A frame that is not presented reports 0, not the time of an earlier one.
    g_Frame.presentMicros = 0;
    if (present) {
        // The time measured includes showing a pending window as well as the present itself.
        const uint64_t presentStart = Timing_Time();
        GR_Window_ShowPending();
        device->Present();
        g_Frame.presentMicros = static_cast<int64_t>(Timing_Time() - presentStart);
    }
    return true;
}

namespace {

bool g_ManualClears = false;

// The clear as a quad over the viewport, for drivers whose clears cannot be
// trusted: each bound target in turn, with the states and matrices that
// make the quad cover it exactly, all put back afterwards.
void ManualClear(GraphicsDevice* device, uint32_t argb, float depth, uint32_t flags)
{
    constexpr int kSlots = 4;
    DeviceTexture* targets[kSlots] = {};
    int count = 0;
    const int slots = std::clamp(device->GetDeviceCaps().simultaneousRenderTargets, 1, kSlots);
    for (int i = 0; i < slots; ++i) {
        // Slot 0 is listed even when it is null, so there is at least one pass; other slots count
        // only when bound.
        if (GR_D3D_GetRenderTarget(i) != nullptr || i == 0) targets[count++] = GR_D3D_GetRenderTarget(i);
    }
    Matrix44 saved[3];
    // Indexed by slot number, so the three matrix slots must stay within 0 to 2.
    for (int slot = MATRIX_VIEW; slot <= MATRIX_WORLD; ++slot) GR_D3D_GetMatrix(slot, saved[slot]);
    g_RenderStateManager.PushStates();
    // Depth testing has to be on even for a clear, because depth writes do not happen while it is
    // off.
    g_RenderStateManager.SetRenderState(RS_ZENABLE, 1);
    g_RenderStateManager.SetRenderState(RS_ZFUNC, 8);
    g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, 0);
    g_RenderStateManager.SetRenderState(RS_ALPHATESTENABLE, 0);
    g_RenderStateManager.SetRenderState(RS_LIGHTING, 0);
    g_RenderStateManager.SetRenderState(RS_CULLMODE, 0);
    // Flag bit 1 opens the colour channels and bit 2 the depth writes, so a depth-only clear
    // leaves the colours alone.
    g_RenderStateManager.SetRenderState(RS_COLORWRITEENABLE, (flags & 1) != 0 ? 15 : 0);
    g_RenderStateManager.SetRenderState(RS_ZWRITEENABLE, (flags & 2) != 0 ? 1 : 0);
    // Switched off before the identity matrices are set, so that the projection stays exact and
    // the quad's coordinates are clip coordinates.
    GR_D3D_SetHalfPixelOffset(false);
    for (int slot = MATRIX_VIEW; slot <= MATRIX_WORLD; ++slot) {
        GR_D3D_SetMatrix(slot, Matrix44::Identity());
        GR_Cull_Invalidate();
    }
    if (count > 1) {
        GR_D3D_PushRenderTargets();
        // The other slots are emptied so that each pass writes one target alone, through slot 0.
        for (int i = 1; i < count; ++i) GR_D3D_SetRenderTarget(i, nullptr);
    }
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    for (int i = 0; i < count; ++i) {
        if (count > 1) GR_D3D_SetRenderTarget(0, targets[i]);
        auto* quad = static_cast<Vertex*>(GR_Batch_AllocVerts(PRIM_TRIANGLESTRIP, nullptr, BATCH_FORMAT_COLOUR, 4));
        if (quad == nullptr) continue;
        // Twice the clip square, cut to the viewport by clipping: its edges
        // then lie on no pixel centre, whichever way the target's rows run.
        quad[0] = Vertex{-2.0f, -2.0f, depth, argb};
        quad[1] = Vertex{-2.0f, 2.0f, depth, argb};
        quad[2] = Vertex{2.0f, -2.0f, depth, argb};
        quad[3] = Vertex{2.0f, 2.0f, depth, argb};
        // Drawn at once, before the next pass changes slot 0 or the saved states come back.
        GraphicsFlush();
    }
    if (count > 1) GR_D3D_PopRenderTargets();
    g_RenderStateManager.PopStates();
    for (int slot = MATRIX_VIEW; slot <= MATRIX_WORLD; ++slot) {
        // Put back as kept: the projection holds its half-pixel offset already.
        GR_D3D_SetMatrix(slot, saved[slot]);
        GR_Cull_Invalidate();
    }
    // Only after the saved projection is back; otherwise the offset would be added to it twice.
    GR_D3D_SetHalfPixelOffset(true);
}

}  // namespace

void GR_D3D_SetManualClears(bool on) { g_ManualClears = on; }
bool GR_D3D_GetManualClears() { return g_ManualClears; }

void GR_D3D_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags)
{
    GraphicsDevice* device = GR_Device();
    // A clear outside an open scene is dropped without notice.
    if (device == nullptr || flags == 0 || g_Frame.sceneDepth != 1) return;
    // Shapes queued before the clear must be drawn before it, or they would appear on top of it.
    GraphicsFlush();
    // From 0xAABBGGRR to device order: red and blue change places, so 0xFF0000FF becomes
    // 0xFFFF0000.
    const uint32_t argb = (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
    if (g_ManualClears) {
        ManualClear(device, argb, depth, flags);
        return;
    }
    uint32_t deviceFlags = 0;
    if ((flags & 1) != 0) deviceFlags |= D3DCLEAR_TARGET;
    if ((flags & 2) != 0) deviceFlags |= D3DCLEAR_ZBUFFER;
    if ((flags & 4) != 0) deviceFlags |= D3DCLEAR_STENCIL;
    device->Clear(deviceFlags, argb, depth, stencil);
}

void GR_D3D_SetViewport(int x, int y, int width, int height)
{
    GraphicsDevice* device = GR_Device();
    if (device == nullptr) return;
    // Queued vertices belong to the viewport that was set when they were drawn.
    GraphicsFlush();
    g_Frame.viewport = DeviceViewport{x, y, width, height, 0.0f, 1.0f};
    device->SetViewport(g_Frame.viewport);
}

DeviceViewport GR_D3D_GetViewport() { return g_Frame.viewport; }

void GR_D3D_SetView(float x, float y, float width, float height, float angle)
{
    g_Frame.view[0] = x;
    g_Frame.view[1] = y;
    g_Frame.view[2] = width;
    g_Frame.view[3] = height;
    g_Frame.view[4] = angle;
    GR_Cull_SetView(x, y, width, height, angle);
    // The angle is negated and turned into radians; at 0 the up vector below is (0, 1, 0).
    const float a = -angle * kPi180;
    const Vec3 centre{x + width / 2.0f, y + height / 2.0f, 0.0f};
    const Vec3 up{std::sin(a), std::cos(a), 0.0f};
    const auto sign = static_cast<float>(GR_D3D_GetYFlip());
    Matrix44 view;
    Matrix44 projection;
    GR_D3D_SetZRange(1.0f, 32000.0f);
    if (GR_D3D_Get3DMode() && GR_D3D_GetPerspective()) {
        Matrix_BuildLookAt(view, Vec3{centre.x, centre.y, -width}, centre, up);
        Matrix_BuildPerspective(projection, width / width, (height / width) * sign, 1.0f, 32000.0f);
        GR_D3D_SetOrthographic(false);
    } else {
        // The eye sits 16000 in front of z = 0, about the middle of the 1 to 32000 range, so z
        // from -15999 to 16000 is visible.
        Matrix_BuildLookAt(view, Vec3{centre.x, centre.y, -16000.0f}, centre, up);
        GR_D3D_SetOrthographic(true);
        // The height's sign sets which way y runs: it is negative outside 3-D mode, and the
        // target's y flip turns it over again.
        Matrix_BuildOrtho(projection, width, (GR_D3D_Get3DMode() ? height : -height) * sign, 1.0f, 32000.0f);
    }
    GR_D3D_SetMatrix(MATRIX_VIEW, view);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, projection);
}

// Records the view without touching the matrices or culling, unlike GR_D3D_SetView.
void GR_D3D_SetViewRect(float x, float y, float width, float height, float angle)
{
    g_Frame.view[0] = x;
    g_Frame.view[1] = y;
    g_Frame.view[2] = width;
    g_Frame.view[3] = height;
    g_Frame.view[4] = angle;
}

void GR_D3D_GetView(float out[5]) { std::copy(std::begin(g_Frame.view), std::end(g_Frame.view), out); }

int GR_D3D_GetSceneDepth() { return g_Frame.sceneDepth; }

void GR_Cull_SetView(float x, float y, float w, float h, float angle)
{
    CullRect& r = g_Frame.viewCull;
    if (std::fabs(angle) < 0.001f) {
        // The 0.999 on each side keeps partly covered pixels inside after the cast to int: x =
        // 10.5 and w = 100 give 9 to 111.
        r.left = static_cast<int>(x - 0.999f);
        r.top = static_cast<int>(y - 0.999f);
        r.right = static_cast<int>(x + w + 0.999f);
        r.bottom = static_cast<int>(y + h + 0.999f);
    } else {
        const float a = angle * kPi180;
        const float s = std::fabs(std::sin(a)), c = std::fabs(std::cos(a));
        // Size of the upright box round the turned view, placed about the same centre. A 200 by
        // 100 view at (0, 0) turned 90 degrees spans, before the cast, x 50 to 150 and y -50 to
        // 150.
        const float bw = c * w + s * h, bh = s * w + c * h;
        r.left = static_cast<int>(x + (w - bw) / 2.0f);
        r.top = static_cast<int>(y + (h - bh) / 2.0f);
        r.right = static_cast<int>(x + (w + bw) / 2.0f);
        r.bottom = static_cast<int>(y + (h + bh) / 2.0f);
    }
    g_Frame.cullStale = true;
}

void GR_Cull_SetRect(const CullRect& rect)
{
    g_Frame.viewCull = rect;
    g_Frame.cullStale = true;
}

// Needed after the world matrix changes, since the world rectangle depends on it as well as on the
// view.
void GR_Cull_Invalidate() { g_Frame.cullStale = true; }

void GR_Cull_Update()
{
    if (!g_Frame.cullStale) return;
    Matrix44 world;
    GR_D3D_GetMatrix(MATRIX_WORLD, world);
    Matrix44 inverse;
    // A world matrix with no inverse is treated as identity, leaving the world rectangle equal to
    // the view's.
    if (!Matrix_Invert(inverse, world)) inverse = Matrix44::Identity();
    const CullRect& v = g_Frame.viewCull;
    const int corners[4][2] = {{v.left, v.top}, {v.right, v.top}, {v.right, v.bottom}, {v.left, v.bottom}};
    CullRect out{0, 0, 0, 0};
    // Carries all four corners back and keeps their bounds, as a rotation can make any corner the
    // extreme one. A world shifted by 100 in x turns 0..640 into -100..540.
    for (int i = 0; i < 4; ++i) {
        const auto x = static_cast<float>(corners[i][0]), y = static_cast<float>(corners[i][1]);
        const int tx = static_cast<int>(x * inverse.at(1, 1) + y * inverse.at(2, 1) + inverse.at(4, 1));
        const int ty = static_cast<int>(x * inverse.at(1, 2) + y * inverse.at(2, 2) + inverse.at(4, 2));
        // The first corner sets all four bounds; without that the zeros in out would count as a
        // point.
        if (i == 0 || tx < out.left) out.left = tx;
        if (i == 0 || tx > out.right) out.right = tx;
        if (i == 0 || ty < out.top) out.top = ty;
        if (i == 0 || ty > out.bottom) out.bottom = ty;
    }
    g_Frame.worldCull = out;
    g_Frame.cullStale = false;
}

CullRect GR_Cull_ViewRect() { return g_Frame.viewCull; }
CullRect GR_Cull_WorldRect() { return g_Frame.worldCull; }

TBitmap* GR_D3D_GrabScreenBitmap(int x, int y, int width, int height)
{
    // The size of the culling rectangle serves as the source size here, whereas GR_D3D_GetPixel
    // uses the screen size.
    const int sourceWidth = g_Frame.viewCull.right - g_Frame.viewCull.left;
    const int sourceHeight = g_Frame.viewCull.bottom - g_Frame.viewCull.top;
    // A negative origin moves to 0 and the requested size is kept.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    // In 64 bits: x and y from the game may be anywhere in the int range.
    if (width > int64_t{sourceWidth} - x) width = static_cast<int>(std::max<int64_t>(int64_t{sourceWidth} - x, 0));
    if (height > int64_t{sourceHeight} - y) height = static_cast<int>(std::max<int64_t>(int64_t{sourceHeight} - y, 0));
    if (width < 1 || height < 1) return nullptr;
    int w = width, h = height;
    // w and h go in by address, and the bitmap is sized from what they hold afterwards.
    uint32_t* block = GR_D3D_ReadScreenPixels(sourceWidth, sourceHeight, x, y, &w, &h);
    if (block == nullptr) return nullptr;
    TBitmap* bitmap = TBitmap_New();
    bitmap->SetWidth(w);
    bitmap->SetHeight(h);
    bitmap->SetFormat(7);
    for (int row = 0; row < h; ++row) {
        int pitch = 0;
        uint8_t* line = nullptr;
        bitmap->Lock(row, &line, &pitch);
        // The block's rows are packed w pixels apart, while each bitmap row is found by locking
        // it, so the two need not share a pitch.
        std::copy_n(reinterpret_cast<const uint8_t*>(block + static_cast<size_t>(row) * static_cast<size_t>(w)), static_cast<size_t>(w) * 4, line);
        bitmap->Unlock();
    }
    // The pixel block is this function's to free once the rows are copied.
    MemoryManager_Free(block);
    return bitmap;
}

uint32_t GR_D3D_GetPixel(int x, int y)
{
    int w = 1, h = 1;
    int screenWidth = 0, screenHeight = 0;
    GR_D3D_GetScreenSize(screenWidth, screenHeight);
    uint32_t* block = GR_D3D_ReadScreenPixels(screenWidth, screenHeight, x, y, &w, &h);
    // A failed read answers 0, the same as a pixel whose bytes are all zero.
    if (block == nullptr) return 0;
    const uint32_t pixel = block[0];
    MemoryManager_Free(block);
    return (pixel & 0xFF00FF00u) | ((pixel & 0xFF) << 16) | ((pixel >> 16) & 0xFF);
}

DisplayFrameCounts GR_Display_FrameCounts() { return g_Frame.counts; }

// Returns the frame state to its defaults, closing the scene depth and marking culling stale, but
// carries the frame counts over. The manual clear switch is held outside that state and stays as
// set.
void GR_Frame_Reset()
{
    const DisplayFrameCounts counts = g_Frame.counts;
    g_Frame = FrameState{};
    g_Frame.counts = counts;
}

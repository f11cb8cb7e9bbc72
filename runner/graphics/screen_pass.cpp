/*
 * Brackets overlay drawing with a saved and restored graphics state. Begin copies the current
 * matrices, viewport, view and depth settings into g_Kept, pushes the render states and sets up a
 * view as large as the back buffer; End reads g_Kept back and pops. As there is one g_Kept, each
 * Begin needs its End before the next Begin.
 */
#include "runner/graphics/screen_pass.h"

#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/vertex_batch.h"

namespace {

struct Kept {
    Matrix44 view, projection, world;
    DeviceViewport viewport{};
    float viewRect[5] = {};
    float zNear = 0.0f, zFar = 0.0f;
    bool threeD = false, orthographic = false;
};
Kept g_Kept;

}  // namespace

void Debug_BeginScreenPass()
{
    // What the frame has batched must go out before the viewport and matrices change below.
    GraphicsFlush();
    g_RenderStateManager.PushStates();
    GR_D3D_GetMatrix(MATRIX_VIEW, g_Kept.view);
    GR_D3D_GetMatrix(MATRIX_PROJECTION, g_Kept.projection);
    GR_D3D_GetMatrix(MATRIX_WORLD, g_Kept.world);
    g_Kept.viewport = GR_D3D_GetViewport();
    GR_D3D_GetView(g_Kept.viewRect);
    GR_D3D_GetZRange(g_Kept.zNear, g_Kept.zFar);
    g_Kept.orthographic = GR_D3D_IsOrthographic();
    // Read before the next line switches the mode off; the other order would keep false.
    g_Kept.threeD = GR_D3D_Get3DMode();
    GR_D3D_Set3DMode(false);
    const GraphicsDevice* device = GR_Device();
    const int width = device != nullptr ? device->BackBufferWidth() : 0;
    const int height = device != nullptr ? device->BackBufferHeight() : 0;
    GR_D3D_SetViewport(0, 0, width, height);
    GR_D3D_SetMatrix(MATRIX_WORLD, Matrix44::Identity());
    GR_D3D_SetView(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
    g_RenderStateManager.SetRenderState(RS_ZENABLE, 0);
    g_RenderStateManager.SetRenderState(RS_ZWRITEENABLE, 0);
    g_RenderStateManager.SetRenderState(RS_CULLMODE, 0);
    g_RenderStateManager.SetRenderState(RS_ALPHATESTENABLE, 0);
    g_RenderStateManager.SetRenderState(RS_FOGENABLE, 0);
    g_RenderStateManager.SetRenderState(RS_LIGHTING, 0);
    g_RenderStateManager.SetRenderState(RS_COLORWRITEENABLE, 0xF);
    g_RenderStateManager.SetRenderState(RS_STENCILENABLE, 0);
}

void Debug_EndScreenPass()
{
    GraphicsFlush();
    // The kept matrices are written after the 3D mode, viewport, view rectangle and depth range,
    // so nothing set here can replace them.
    GR_D3D_Set3DMode(g_Kept.threeD);
    GR_D3D_SetViewport(g_Kept.viewport.x, g_Kept.viewport.y, g_Kept.viewport.width, g_Kept.viewport.height);
    const float* r = g_Kept.viewRect;
    GR_D3D_SetViewRect(r[0], r[1], r[2], r[3], r[4]);
    GR_D3D_SetZRange(g_Kept.zNear, g_Kept.zFar);
    GR_D3D_SetOrthographic(g_Kept.orthographic);
    GR_D3D_SetMatrix(MATRIX_WORLD, g_Kept.world);
    GR_D3D_SetMatrix(MATRIX_VIEW, g_Kept.view);
    // The kept projection holds its half-pixel offset already.
    const bool halfPixel = GR_D3D_GetHalfPixelOffset();
    GR_D3D_SetHalfPixelOffset(false);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, g_Kept.projection);
    GR_D3D_SetHalfPixelOffset(halfPixel);
    // Comes after the flush above, so the overlay is still drawn with the flat states.
    g_RenderStateManager.PopStates();
}

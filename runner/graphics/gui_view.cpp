/*
 * Derives the GUI layer's scale and offset from the settings, the back buffer and the application
 * surface, then turns them into a view matrix, its inverse and a culling rectangle. Nothing is
 * cached, so changed settings take effect at the next GUI_UpdateView. GUI_SetupProjection also
 * sets the viewport and projection, and ends with that same update.
 */
#include "runner/graphics/gui_view.h"

#include <cmath>

#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/view_mapping.h"

namespace {

GuiSettings g_Gui;

void GuiBackBufferSize(int& width, int& height)
{
    width = height = 0;
    if (GraphicsDevice* device = GR_Device()) {
        width = device->BackBufferWidth();
        height = device->BackBufferHeight();
    }
}

struct GuiTransform {
    float sx = 1, sy = 1, ox = 0, oy = 0;
};

GuiTransform Compute()
{
    int w = 0, h = 0;
    GuiBackBufferSize(w, h);
    GuiTransform t;
    if (g_Gui.maximise) {
        t.sx = g_Gui.xScale;
        t.sy = g_Gui.yScale;
        t.ox = -std::floor(w / 2.0f);
        t.oy = -std::floor(h / 2.0f);
        // An offset of exactly 2147483648 adds nothing, leaving GUI x = 0 at the left edge.
        if (g_Gui.xOffset != 2147483648.0f) t.ox += g_Gui.xOffset;
        if (g_Gui.yOffset != 2147483648.0f) t.oy += g_Gui.yOffset;
        return t;
    }
    int left = 0, top = 0, right = 0, bottom = 0;
    GR_Window_GetAppSurfaceRect(left, top, right, bottom);
    const float guiWidth = g_Gui.width < 0 ? static_cast<float>(w) : g_Gui.width;
    const float guiHeight = g_Gui.height < 0 ? static_cast<float>(h) : g_Gui.height;
    // A 960 pixel wide surface and a GUI width of 320 give scale 3 and offset -480, so GUI 0 to
    // 320 spans -480 to 480 around the view's centre.
    t.sx = guiWidth != 0 ? static_cast<float>(right - left) / guiWidth : 1.0f;
    t.sy = guiHeight != 0 ? static_cast<float>(bottom - top) / guiHeight : 1.0f;
    t.ox = -std::floor((right - left) / 2.0f);
    t.oy = -std::floor((bottom - top) / 2.0f);
    return t;
}

}  // namespace

GuiSettings& GUI_Settings() { return g_Gui; }
void GUI_ResetSettings() { g_Gui = GuiSettings{}; }

void GUI_BuildTransform(Matrix44& view, Matrix44& inverse)
{
    int w = 0, h = 0;
    GuiBackBufferSize(w, h);
    const GuiTransform t = Compute();
    view = Matrix44::Identity();
    view.m[0] = t.sx;
    view.m[5] = t.sy;
    view.m[12] = t.ox;
    view.m[13] = t.oy;
    // Moves depth 0 onto the projection's near plane at 1.
    view.m[14] = 1.0f;
    inverse = Matrix44::Identity();
    inverse.m[0] = t.sx != 0 ? 1.0f / t.sx : 1.0f;
    inverse.m[5] = t.sy != 0 ? 1.0f / t.sy : 1.0f;
    // Maps back buffer pixels counted from the left edge, not view coordinates, hence the extra w
    // / 2. With w = 1280, scale 3 and offset -480, pixel 160 becomes GUI x = 0.
    inverse.m[12] = t.sx != 0 ? -(w / 2.0f + t.ox) / t.sx : 0.0f;
    inverse.m[13] = t.sy != 0 ? -(h / 2.0f + t.oy) / t.sy : 0.0f;
    inverse.m[14] = -1.0f;
}

void GUI_SetupProjection()
{
    int w = 0, h = 0;
    GuiBackBufferSize(w, h);
    GR_D3D_SetViewport(0, 0, w, h);
    Matrix44 projection;
    Matrix_BuildOrtho(projection, static_cast<float>(w), -static_cast<float>(h), 1.0f, 32000.0f);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, projection);
    GUI_UpdateView();
}

void GUI_UpdateView()
{
    int w = 0, h = 0;
    GuiBackBufferSize(w, h);
    Matrix44 view;
    Matrix44 inverse;
    GUI_BuildTransform(view, inverse);
    GR_D3D_SetMatrix(MATRIX_VIEW, view);
    const GuiTransform t = Compute();
    CullRect rect;
    // Solves the view edges for GUI coordinates and rounds outwards so partly visible items are
    // kept: the same numbers give -53.3 to 373.3, stored as -54 and 374.
    rect.left = static_cast<int>(std::floor((-w / 2.0f - t.ox) / t.sx));
    rect.top = static_cast<int>(std::floor((-h / 2.0f - t.oy) / t.sy));
    rect.right = static_cast<int>(std::ceil((w / 2.0f - t.ox) / t.sx));
    rect.bottom = static_cast<int>(std::ceil((h / 2.0f - t.oy) / t.sy));
    GR_Cull_SetRect(rect);
}

#include "runner/graphics/view_mapping.h"

#include <cmath>

#include "runner/graphics/display.h"
#include "runner/graphics/window_geometry.h"

namespace {

ViewMappingEntry g_Entries[VIEW_MAPPING_COUNT];

constexpr double kPi = 3.14159265358979323846;

int Nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

void GR_Window_SetViewMapping(int n, float portX, float portY, float portWidth, float portHeight, float viewX,
                              float viewY, float viewWidth, float viewHeight, float angle, int surfaceId, int cameraId)
{
    if (n < 0 || n >= VIEW_MAPPING_COUNT) return;
    g_Entries[n] = ViewMappingEntry{true,  portX, portY, portWidth, portHeight, viewX,
                                    viewY, viewWidth, viewHeight, angle, surfaceId, cameraId};
}

void GR_Window_ClearViewMapping(int n)
{
    if (n >= 0 && n < VIEW_MAPPING_COUNT) g_Entries[n].inUse = false;
}

void GR_Window_ClearViewMappings()
{
    for (ViewMappingEntry& entry : g_Entries) entry = ViewMappingEntry{};
}

const ViewMappingEntry* GR_Window_ViewMapping(int n)
{
    return n >= 0 && n < VIEW_MAPPING_COUNT && g_Entries[n].inUse ? &g_Entries[n] : nullptr;
}

void GR_Window_ViewToWindow(int n, double rx, double ry, int& wx, int& wy)
{
    wx = Nearest(rx);
    wy = Nearest(ry);
    const ViewMappingEntry* e = GR_Window_ViewMapping(n);
    if (e == nullptr || e->viewWidth == 0 || e->viewHeight == 0) return;
    const double cx = (rx - e->viewX) * e->portWidth / e->viewWidth;
    const double cy = (ry - e->viewY) * e->portHeight / e->viewHeight;
    if (std::fabs(e->angle) < 0.01) {
        wx = Nearest(e->portX + cx);
        wy = Nearest(e->portY + cy);
        return;
    }
    const double theta = e->angle * kPi / 180.0;
    const double dx = cx - e->portWidth / 2.0, dy = cy - e->portHeight / 2.0;
    wx = Nearest(e->portX + e->portWidth / 2.0 + dx * std::cos(theta) + dy * std::sin(theta));
    wy = Nearest(e->portY + e->portHeight / 2.0 - dx * std::sin(theta) + dy * std::cos(theta));
}

bool GR_Window_WindowToView(int n, int x, int y, int& rx, int& ry)
{
    const ViewMappingEntry* e = GR_Window_ViewMapping(n);
    if (e == nullptr || e->portWidth == 0 || e->portHeight == 0) return false;
    // Window points are client units; ports are back-buffer pixels.
    int screenWidth = 0, screenHeight = 0;
    GR_D3D_GetScreenSize(screenWidth, screenHeight);
    const int clientWidth = GR_Window_GetWidth(), clientHeight = GR_Window_GetHeight();
    double px = x, py = y;
    if (clientWidth > 0 && clientHeight > 0) {
        px = std::trunc(static_cast<double>(screenWidth) / clientWidth * x);
        py = std::trunc(static_cast<double>(screenHeight) / clientHeight * y);
    }
    const double qx = px - std::trunc(e->portX), qy = py - std::trunc(e->portY);
    const double ex = qx * e->viewWidth / e->portWidth, ey = qy * e->viewHeight / e->portHeight;
    if (std::fabs(e->angle) < 0.0001) {
        rx = Nearest(e->viewX + ex);
        ry = Nearest(e->viewY + ey);
        return true;
    }
    const double cx = ex - e->viewWidth / 2.0, cy = ey - e->viewHeight / 2.0;
    const double theta = -e->angle * kPi / 180.0;
    rx = Nearest(e->viewX + e->viewWidth / 2.0 + cx * std::cos(theta) + cy * std::sin(theta));
    ry = Nearest(e->viewY + e->viewHeight / 2.0 - cx * std::sin(theta) + cy * std::cos(theta));
    return true;
}

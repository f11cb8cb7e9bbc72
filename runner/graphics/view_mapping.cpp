/*
 * Records where each view was drawn and converts points between the window and the room through
 * those records. A window point first goes through GR_Window_PortPoint, which removes the
 * letterbox and the scaling, and then through one view's port. Version-2 projects use the camera's
 * matrices from there, others scale and rotate by the view rectangle. The searches by position
 * walk the entries from the highest index down and build on the same conversion.
 */
#include "runner/graphics/view_mapping.h"

#include <cmath>

#include "runner/core/game_data.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/display.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/window_geometry.h"

namespace {

ViewMappingEntry g_Entries[VIEW_MAPPING_COUNT];
float g_PortScaleX = 1.0f, g_PortScaleY = 1.0f;

constexpr double kViewPi = 3.14159265358979323846;

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int Nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

bool Version2() { return GameData_Get().runtimeVersion2; }

// (x, y, 0, 1) through a row-vector matrix.
void Transform(const Matrix44& m, double x, double y, double out[4])
{
    for (int c = 0; c < 4; ++c) out[c] = x * m.m[c] + y * m.m[4 + c] + m.m[12 + c];
}

// A surfaceId of -1 marks a view drawn to the screen. n isn't checked here, so callers must keep
// it within the table.
bool ScreenEntry(int n) { return g_Entries[n].inUse && g_Entries[n].surfaceId == -1; }

// The entry n holds the window point: its port in version-2 projects, else
// its room rectangle through the converted point.
bool Holds(int n, int x, int y, int& rx, int& ry)
{
    // Writes rx and ry even when the test below fails; GR_Window_MouseToRoom relies on that for
    // its fallback.
    if (!GR_Window_WindowToView(n, x, y, rx, ry)) return false;
    const ViewMappingEntry& e = g_Entries[n];
    if (Version2()) {
        double px = 0, py = 0;
        GR_Window_PortPoint(x, y, false, px, py);
        // The far edges are excluded, so of two ports that meet at x = 320 only the right one
        // holds that pixel.
        return px >= e.portX && px < e.portX + e.portWidth && py >= e.portY && py < e.portY + e.portHeight;
    }
    return rx >= e.viewX && rx < e.viewX + e.viewWidth && ry >= e.viewY && ry < e.viewY + e.viewHeight;
}

}  // namespace

void GR_Window_SetViewMapping(int n, float portX, float portY, float portWidth, float portHeight, float viewX,
                              float viewY, float viewWidth, float viewHeight, float angle, int surfaceId, int cameraId)
{
    if (n < 0 || n >= VIEW_MAPPING_COUNT) return;
    // The values are matched by position, so their order must follow the fields of
    // ViewMappingEntry.
    g_Entries[n] = ViewMappingEntry{true,  portX, portY, portWidth, portHeight, viewX,
                                    viewY, viewWidth, viewHeight, angle, surfaceId, cameraId};
}

void GR_Window_ClearViewMapping(int n)
{
    // The other fields keep their old values, so inUse has to be checked before an entry is read.
    if (n >= 0 && n < VIEW_MAPPING_COUNT) g_Entries[n].inUse = false;
}

void GR_Window_ClearViewMappings()
{
    for (ViewMappingEntry& entry : g_Entries) entry = ViewMappingEntry{};
    g_PortScaleX = g_PortScaleY = 1.0f;
}

const ViewMappingEntry* GR_Window_ViewMapping(int n)
{
    return n >= 0 && n < VIEW_MAPPING_COUNT && g_Entries[n].inUse ? &g_Entries[n] : nullptr;
}

void GR_Window_SetPortScales(float kx, float ky)
{
    g_PortScaleX = kx;
    g_PortScaleY = ky;
}

void GR_Window_GetAppSurfaceRect(int& left, int& top, int& right, int& bottom)
{
    const int w = GR_Window_GetWidth(), h = GR_Window_GetHeight();
    left = top = 0;
    right = w;
    bottom = h;
    const int sw = GR_AppSurface_Width(), sh = GR_AppSurface_Height();
    if (!GR_AppSurface_GetEnabled() || !GR_AppSurface_GetKeepAspect() || sw <= 0 || sh <= 0 || w <= 0) return;
    const double a = static_cast<double>(sw) / sh;
    // A window taller than the surface's shape gets bars above and below. A 640 by 480 surface in
    // an 800 by 800 window is fitted to a height of 600, so top is 100 and bottom 700. In a 1000
    // by 600 window the other branch gives a left of 100 and a right of 900.
    if (h > w / a) {
        const double fitted = static_cast<double>(sh) / sw * w;
        top = static_cast<int>(std::trunc((h - fitted) * 0.5));
        bottom = static_cast<int>(std::trunc(top + fitted));
    } else {
        const double fitted = h * a;
        left = static_cast<int>(std::trunc((w - fitted) * 0.5));
        right = static_cast<int>(std::trunc(left + fitted));
    }
}

void GR_Window_PortPoint(int x, int y, bool subtractLetterbox, double& px, double& py)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    GR_Window_GetAppSurfaceRect(left, top, right, bottom);
    int bw = 0, bh = 0;
    GR_D3D_GetScreenSize(bw, bh);
    // Without an application surface the back buffer's size stands in, and a port scale of 0
    // counts as 1, so neither can spoil the division.
    const double sw = GR_AppSurface_Width() > 0 ? GR_AppSurface_Width() : bw;
    const double sh = GR_AppSurface_Height() > 0 ? GR_AppSurface_Height() : bh;
    const double kx = g_PortScaleX != 0 ? g_PortScaleX : 1.0, ky = g_PortScaleY != 0 ? g_PortScaleY : 1.0;
    const double dx = bw - 2.0 * left, dy = bh - 2.0 * top;
    const double ox = subtractLetterbox ? left : 0, oy = subtractLetterbox ? top : 0;
    // With a surface 640 wide, a back buffer of 1000, a left bar of 100 and a scale of 1, x = 500
    // becomes 640 / 800 * 400 = 320 when the letterbox is subtracted.
    px = dx > 0 ? std::trunc(sw / dx / kx * (x - ox)) : x - ox;
    py = dy > 0 ? std::trunc(sh / dy / ky * (y - oy)) : y - oy;
}

void GR_Window_ViewToWindow(int n, double rx, double ry, int& wx, int& wy)
{
    // Set first, so that every early return below leaves the rounded input as the result.
    wx = Nearest(rx);
    wy = Nearest(ry);
    const ViewMappingEntry* e = GR_Window_ViewMapping(n);
    if (e == nullptr || e->viewWidth == 0 || e->viewHeight == 0) return;
    if (Version2()) {
        Matrix44 m;
        if (!Camera_ViewProj(e->cameraId, m)) return;
        double p[4];
        Transform(m, rx, ry, p);
        if (p[3] == 0) return;
        // Maps -1..1 onto the port: 0 with a port 640 wide at 100 gives 0.5 * 640 + 100 = 420.
        wx = static_cast<int>(std::trunc((p[0] / p[3] * 0.5 + 0.5) * e->portWidth + e->portX));
        wy = static_cast<int>(std::trunc((p[1] / p[3] * 0.5 + 0.5) * e->portHeight + e->portY));
        return;
    }
    const double cx = (rx - e->viewX) * e->portWidth / e->viewWidth;
    const double cy = (ry - e->viewY) * e->portHeight / e->viewHeight;
    if (std::fabs(e->angle) < 0.01) {
        wx = Nearest(e->portX + cx);
        wy = Nearest(e->portY + cy);
        return;
    }
    const double theta = e->angle * kViewPi / 180.0;
    // Turns about the port's centre, with y pointing down. At 90 degrees a point 10 to the right
    // of the centre lands 10 above it.
    const double dx = cx - e->portWidth / 2.0, dy = cy - e->portHeight / 2.0;
    wx = Nearest(e->portX + e->portWidth / 2.0 + dx * std::cos(theta) + dy * std::sin(theta));
    wy = Nearest(e->portY + e->portHeight / 2.0 - dx * std::sin(theta) + dy * std::cos(theta));
}

bool GR_Window_WindowToView(int n, int x, int y, int& rx, int& ry)
{
    const ViewMappingEntry* e = GR_Window_ViewMapping(n);
    if (e == nullptr || e->portWidth == 0 || e->portHeight == 0) return false;
    double px = 0, py = 0;
    GR_Window_PortPoint(x, y, true, px, py);
    const double qx = px - std::trunc(e->portX), qy = py - std::trunc(e->portY);
    // Port-relative position, which remains the answer when the camera has no inverse matrix.
    rx = static_cast<int>(qx);
    ry = static_cast<int>(qy);
    if (Version2()) {
        Matrix44 inverse;
        if (!Camera_InvViewProj(e->cameraId, inverse)) return true;
        double p[4];
        // The reverse of the port mapping: the middle of the port, 320 of 640, becomes 0.
        Transform(inverse, qx / e->portWidth * 2.0 - 1.0, qy / e->portHeight * 2.0 - 1.0, p);
        rx = static_cast<int>(std::trunc(p[0]));
        ry = static_cast<int>(std::trunc(p[1]));
        return true;
    }
    const double ex = qx * e->viewWidth / e->portWidth, ey = qy * e->viewHeight / e->portHeight;
    if (std::fabs(e->angle) < 0.0001) {
        rx = Nearest(e->viewX + ex);
        ry = Nearest(e->viewY + ey);
        return true;
    }
    const double cx = ex - e->viewWidth / 2.0, cy = ey - e->viewHeight / 2.0;
    // The negated angle undoes the turn made in GR_Window_ViewToWindow.
    const double theta = -e->angle * kViewPi / 180.0;
    rx = Nearest(e->viewX + e->viewWidth / 2.0 + cx * std::cos(theta) + cy * std::sin(theta));
    ry = Nearest(e->viewY + e->viewHeight / 2.0 - cx * std::sin(theta) + cy * std::cos(theta));
    return true;
}

int GR_Window_FindViewAt(int x, int y)
{
    // Counts down so that where views overlap, the one with the highest index wins.
    for (int n = VIEW_MAPPING_COUNT - 1; n >= 0; --n) {
        int rx = 0, ry = 0;
        if (ScreenEntry(n) && Holds(n, x, y, rx, ry)) return n;
    }
    return -1;
}

bool GR_Window_MouseToRoom(int x, int y, int& rx, int& ry)
{
    bool any = false;
    for (int n = VIEW_MAPPING_COUNT - 1; n >= 0; --n) {
        if (!ScreenEntry(n)) continue;
        any = true;
        // Each failed try still leaves its converted point in rx and ry. When no view holds the
        // point, the result is therefore the one from the last entry converted, the lowest.
        if (Holds(n, x, y, rx, ry)) return true;
    }
    return any;
}

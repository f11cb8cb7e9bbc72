#pragma once
// How the views drawn this frame lie on the window: the renderer records
// each view it draws (its port on the back buffer and the room rectangle it
// shows), and the pixel and mouse built-ins convert between room and window
// positions through them. Up to 32 entries; main thread only.

inline constexpr int VIEW_MAPPING_COUNT = 32;

struct ViewMappingEntry {
    bool inUse = false;
    float portX = 0, portY = 0, portWidth = 0, portHeight = 0;
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
    float angle = 0;
    int surfaceId = -1;
    int cameraId = -1;
};

// n outside 0..31 is ignored.
void GR_Window_SetViewMapping(int n, float portX, float portY, float portWidth, float portHeight, float viewX,
                              float viewY, float viewWidth, float viewHeight, float angle, int surfaceId, int cameraId);
void GR_Window_ClearViewMapping(int n);
void GR_Window_ClearViewMappings();
const ViewMappingEntry* GR_Window_ViewMapping(int n);
// The renderer's port-to-surface scales (application surface size over the
// extent of the visible ports).
void GR_Window_SetPortScales(float kx, float ky);
// Where the application surface shows in the window: the whole client area,
// or the letterboxed rectangle when the surface keeps its aspect ratio.
void GR_Window_GetAppSurfaceRect(int& left, int& top, int& right, int& bottom);
// Back-buffer pixel of a room point through view n; the point itself
// (rounded) when view n is not mapped.
void GR_Window_ViewToWindow(int n, double rx, double ry, int& wx, int& wy);
// Room point of a window point through view n; false (outputs untouched)
// when view n is not mapped.
bool GR_Window_WindowToView(int n, int x, int y, int& rx, int& ry);
// The highest mapped view drawn to the screen whose room rectangle holds the
// window point (in version-2 projects: whose port holds it); -1 when none.
int GR_Window_FindViewAt(int x, int y);
// Room point of a window point through the view under it, else through the
// lowest mapped screen view; false (outputs untouched) when no view drawn to
// the screen is mapped.
bool GR_Window_MouseToRoom(int x, int y, int& rx, int& ry);
// The window point in port space of the whole window: (x - L, y - T) scaled
// by the surface over the back buffer and the port scales.
void GR_Window_PortPoint(int x, int y, bool subtractLetterbox, double& px, double& py);

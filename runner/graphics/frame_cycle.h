#pragma once
// The frame cycle and the 2-D view set-up: Start_Frame opens the scene,
// End_Frame flushes, closes and presents it. Between them the renderer sets
// viewports and views, clears, and tests against the culling rectangles kept
// here. Also the screen grabs. Main thread only.

#include <cstdint>

#include "runner/graphics/graphics_device.h"

class TBitmap;

// False when no device exists.
bool Start_Frame();
bool End_Frame(bool present);
// How long the last End_Frame took to present.
int64_t GR_D3D_LastPresentMicros();
// colour: script order 0x00BBGGRR with alpha on top; flags 1 colour,
// 2 depth, 4 stencil. Only inside a scene.
void GR_D3D_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);
// Clears drawn as a quad on each bound target instead of the device's clear
// (the "-intel" switch, or an Intel adapter).
void GR_D3D_SetManualClears(bool on);
bool GR_D3D_GetManualClears();
void GR_D3D_SetViewport(int x, int y, int width, int height);
DeviceViewport GR_D3D_GetViewport();
void GR_D3D_SetView(float x, float y, float width, float height, float angle);
// Records the view rectangle only (a camera sets its own matrices).
void GR_D3D_SetViewRect(float x, float y, float width, float height, float angle);
// The view last set: x, y, width, height, angle.
void GR_D3D_GetView(float out[5]);
int GR_D3D_GetSceneDepth();

struct CullRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
void GR_Cull_SetView(float x, float y, float width, float height, float angle);
void GR_Cull_SetRect(const CullRect& rect);
void GR_Cull_Invalidate();
void GR_Cull_Update();
CullRect GR_Cull_ViewRect();
CullRect GR_Cull_WorldRect();

// A w x h bitmap (format kind 7) of the screen at (x, y), or null.
TBitmap* GR_D3D_GrabScreenBitmap(int x, int y, int width, int height);
// The screen pixel at (x, y) as a script colour (0 when it cannot be read).
uint32_t GR_D3D_GetPixel(int x, int y);
// Shows the window at its first presented frame; true when it did.
bool GR_Window_ShowPending();

// Counts of frames begun and of frames asked to be presented (with or
// without a device), for tests of the frame cycle.
struct DisplayFrameCounts {
    int64_t started = 0;
    int64_t presented = 0;
};
DisplayFrameCounts GR_Display_FrameCounts();
// Back to the start state (no scene, no viewport or view).
void GR_Frame_Reset();

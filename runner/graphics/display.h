#pragma once
// The main window and the graphics device on it: the window is an SDL window
// with a GL 3.3 context, the device the GL back end drawing through it
// (graphics_device.h). GR_D3D_Init creates the device and brings the drawing
// layer to its start state (matrices, texture table, render states, view and
// the white texture). A GL context is never lost; the reset path still
// rebuilds what a reset rebuilds (screen size, states) after a resize or a
// full-screen change. The swap interval is 0 unless manual vertical sync is
// on, so the main loop's frame wait paces the frame. Main thread only.

#include <cstdint>

#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/render_state.h"

class GlWindow;

// Flags of GR_D3D_Init.
inline constexpr uint32_t D3D_INIT_FULLSCREEN = 1;
inline constexpr uint32_t D3D_INIT_VSYNC = 2;
inline constexpr uint32_t D3D_INIT_INTERPOLATE = 8;
inline constexpr uint32_t D3D_INIT_KEEP_ASPECT = 16;

// Opens the main window at the game's default size; false when it cannot be
// opened (the reason is logged).
bool GR_Window_Create(int width, int height);
// Creates the device on the window and readies drawing; false when there is
// no window or the context cannot draw.
bool GR_D3D_Init(GlWindow* window, int width, int height, uint32_t flags);
void GR_D3D_Shutdown();
// Makes a device deferred until first needed (a headless run's) now; false
// when there is none to make or it cannot be made.
bool GR_D3D_MakeDeferredDevice();
// Manual clears on for the "-intel" switch, or for an Intel adapter unless
// "-vanillaGFX" was given.
void GR_D3D_DetectManualClears();
void GR_Window_Destroy();
// The main window, or null.
GlWindow* GR_Window_Handle();

// Applies the pending window size; run while the display-reset countdown runs.
void GR_Window_Update();
bool GR_D3D_ResetDevice();
bool GR_D3D_ResetDisplay();
// Before a dialog: leaves full screen.
void GR_D3D_LeaveFullscreen();
void GR_Window_SetFullscreen(bool on);
bool GR_Window_GetFullscreen();
void GR_D3D_SetScreenSize(int width, int height);
void GR_D3D_GetScreenSize(int& width, int& height);
void GR_D3D_SetAntialias(int level);
int GR_D3D_GetAntialias();
// The multisample levels (2, 4, 8, 16) the device supports, each the bit of
// its own value; 0 without a device.
uint32_t GR_D3D_MultisampleLevels();
void GR_D3D_SetVSync(bool on);
bool GR_D3D_ShadersSupported();
// The 1 x 1 opaque white texture of untextured drawing (slot id), or -1.
int GR_D3D_WhiteTexture();
// The window's focus flag.
bool GR_Window_HasFocus();
void GR_Window_SetFocusFlag(bool on);

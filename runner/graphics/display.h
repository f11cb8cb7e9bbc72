#pragma once
// The display: the main window with its GL context, and the frame's start
// and end. A frame clears the back buffer to the window colour and, when it
// is presented, swaps it to the screen. The swap interval is 0 unless manual
// vertical sync is on, so the main loop's frame wait is the one pacing of the
// frame rate. Main thread only.

#include <cstdint>

class GlWindow;

// Opens the main window at the game's default size (hidden until
// GR_D3D_Init); false when it cannot be opened (the reason is logged).
bool GR_Window_Create(int width, int height);
// Readies drawing on the window; false when there is no window.
bool GR_D3D_Init(GlWindow* window, int width, int height, uint32_t infoFlags);
void GR_D3D_Shutdown();
void GR_Window_Destroy();
// The main window, or null.
GlWindow* GR_Window_Handle();

// Applies the pending window size; the device reset after a resize.
void GR_Window_Update();
void GR_D3D_ResetDisplay();
// Before a dialog: nothing to leave, as the window is never exclusive full screen.
void GR_D3D_LeaveFullscreen();

void Start_Frame();
void End_Frame(bool present);
// Clears colour, depth and stencil; colour is 0xAABBGGRR like the game's colours.
void GR_Draw_Clear(uint32_t colour);

bool GR_Texture_GetInterpolation();
void GR_Texture_SetInterpolation(bool on);

// Counts of frames begun and of frames asked to be presented (with or
// without a window), for tests of the frame cycle.
struct DisplayFrameCounts {
    int64_t started = 0;
    int64_t presented = 0;
};
DisplayFrameCounts GR_Display_FrameCounts();

#pragma once
// The displays (adapters) with their modes, the desktop mode, the system
// pointer in screen coordinates, and the display options the display_*
// built-ins set. Adapters are read from the platform when the device is made
// and again when a query finds none; with no display (video not running) the
// queries answer 0 or -1. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

// A display mode the adapter offers; only 16- and 32-bit ones are kept.
struct DisplayMode {
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t bitsPerPixel = 0;
    uint8_t refreshRate = 0;  // low 8 bits of the rate in hertz
    uint16_t modeNumber = 0;  // index in the platform's list
    int32_t adapter = 0;
};

inline constexpr uint32_t ADAPTER_PORTRAIT = 1;

struct DisplayAdapter {
    uint32_t flags = 0;
    std::string description;
    int ordinal = 0;
    // The mode in force (the desktop's unless the game changed it); 640 x
    // 480, 8 bits, 60 Hz when the platform gives none.
    int x = 0, y = 0;
    int width = 640, height = 480;
    int bitsPerPixel = 8;
    int refreshRate = 60;
    // The desktop's own mode, which the display goes back to.
    DisplayMode desktop;
    int workLeft = 0, workTop = 0, workRight = 0, workBottom = 0;
    std::vector<DisplayMode> modes;
};

// Reads the adapters again.
void GR_D3D_EnumAdapters();
// Drops the adapters read; the next query reads them again (the displays
// may differ by then: they are read only while video runs).
void GR_Display_ForgetAdapters();
const std::vector<DisplayAdapter>& GR_Display_Adapters();

// The primary display's desktop size; 0 without a display.
int GR_Display_GetWidth();
int GR_Display_GetHeight();
// Bits per pixel and refresh rate of the desktop mode; -1 when unknown.
int GR_Display_GetColourDepth();
int GR_Display_GetFrequency();
// Whether the primary display offers a mode with the given values (values
// of 0 or less are left out of the match). Changes nothing.
bool GR_Display_TestMode(int width, int height, int frequency, int bitsPerPixel);
// Puts the primary display in a mode it lists, values of 0 or less keeping
// the current mode's. The system gives a display's mode only to a window in
// full screen: the mode holds while the main window is in full screen (at
// once when it is), and the desktop's own mode gives the display back. False
// when the display lists no such mode or refuses it.
bool GR_Display_SetMode(int width, int height, int frequency, int bitsPerPixel);
bool GR_Display_SetSize(int width, int height);
bool GR_Display_SetFrequency(int frequency);
bool GR_Display_SetColourDepth(int bitsPerPixel);

// The pointer in screen coordinates.
int GR_Display_GetMouseX();
int GR_Display_GetMouseY();
// Moves the pointer, only while the window has the focus.
void GR_Display_SetMouse(int x, int y);

// Centres the window, frame included, on the primary display's desktop.
void GR_Window_Center();
// For each display: the part of the screen rectangle inside its work area
// (left, top, right, bottom; zeros when they do not overlap) and the work
// area itself. Eight values per display.
std::vector<double> GR_Window_GetVisibleRects(int x1, int y1, int x2, int y2);

// The vertex-buffer method: 0 one buffer, 1 several, 2 none; other values
// change nothing. Kept as the batch's two strategy flags.
void GR_Display_SetVertexBufferMethod(int method);
int GR_Display_GetVertexBufferMethod();
// 0 or 1; other values change nothing.
void GR_Display_SetTimingMethod(int method);
int GR_Display_GetTimingMethod();
// The anti-aliasing of vector sprites: on or off, and a level clamped to 0..1.
void GR_Display_SetVectorAA(bool on);
bool GR_Display_GetVectorAA();
void GR_Display_SetVectorAALevel(float level);
float GR_Display_GetVectorAALevel();
// Every option back to its start value.
void GR_Display_ResetOptions();

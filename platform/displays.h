#pragma once
// The monitors and their display modes, and the system mouse pointer in
// screen coordinates. Everything answers only while video is running (a
// window exists or Platform_InitSubsystems started it); otherwise the
// queries give nothing. Main thread only.

#include <string>
#include <vector>

struct PlatformDisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int refreshRate = 0;  // hertz, 0 when the system does not say
};

struct PlatformRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct PlatformDisplay {
    std::string name;
    PlatformRect bounds;
    // The bounds without task bars and other docked bars.
    PlatformRect workArea;
    PlatformDisplayMode desktop;
    // The mode in force now: the desktop's, or the one a full-screen window
    // put the display in (GlWindow::SetDisplayMode).
    PlatformDisplayMode current;
    // Every mode the display offers, in the system's order.
    std::vector<PlatformDisplayMode> modes;
};

// The displays, the primary one first; empty while video is not running.
std::vector<PlatformDisplay> Platform_Displays();

// The pointer's screen position; false (and 0, 0) while video is not running.
bool Platform_GlobalMouse(int& x, int& y);
void Platform_WarpMouseGlobal(int x, int y);

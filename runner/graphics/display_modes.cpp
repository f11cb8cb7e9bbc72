/*
 * Keeps a cached list of the platform's displays with their modes and answers queries about them,
 * the pointer, the window's placement and a few drawing options. Queries go through Primary(),
 * which fills the cache when it is empty and takes the first display listed as the primary one.
 * GR_D3D_EnumAdapters rebuilds the list, and a mode change does so both before choosing a mode and
 * after applying it, so that sizes and rates stay current. Pointers and references into the list
 * hold only until the next rebuild or GR_Display_ForgetAdapters. The options are plain values that
 * are read back through their getters.
 */
#include "runner/graphics/display_modes.h"

#include <algorithm>

#include "platform/displays.h"
#include "platform/gl_window.h"
#include "runner/graphics/display.h"
#include "runner/graphics/vertex_batch.h"

namespace {

struct DisplayOptions {
    // The batch's strategy flags: method 0 sets the first, 2 the second, 1 neither.
    bool singleBuffer = true;
    bool noBuffer = false;
    int timingMethod = 0;
    bool vectorAA = false;
    float vectorAALevel = 1.0f;
};

std::vector<DisplayAdapter> g_Adapters;
// False until a read finds at least one display, so queries made before video runs do not settle
// on an empty list.
bool g_AdaptersRead = false;
DisplayOptions g_Options;

// The result points into g_Adapters, so it must not be used after another enumeration. Null means
// that even a fresh read found no display.
const DisplayAdapter* Primary()
{
    if (!g_AdaptersRead || g_Adapters.empty()) GR_D3D_EnumAdapters();
    return g_Adapters.empty() ? nullptr : &g_Adapters.front();
}

// Values of 0 or less match anything. Modes store only the low 8 bits of their rate, so the
// requested rate is masked the same way: 300 is compared as 44.
bool Matches(const DisplayMode& mode, int width, int height, int frequency, int bitsPerPixel)
{
    return (width <= 0 || mode.width == width) && (height <= 0 || mode.height == height) &&
           (frequency <= 0 || mode.refreshRate == (frequency & 0xFF)) &&
           (bitsPerPixel <= 0 || mode.bitsPerPixel == bitsPerPixel);
}

}  // namespace

void GR_D3D_EnumAdapters()
{
    g_Adapters.clear();
    const std::vector<PlatformDisplay> displays = Platform_Displays();
    // Before video runs there is nothing to read; the next query tries again.
    g_AdaptersRead = !displays.empty();
    for (size_t i = 0; i < displays.size(); ++i) {
        const PlatformDisplay& display = displays[i];
        DisplayAdapter adapter;
        adapter.ordinal = static_cast<int>(i);
        adapter.description = display.name;
        // Without a current size the adapter keeps its default values, so the queries still have a
        // size to report.
        if (display.current.width > 0 && display.current.height > 0) {
            adapter.x = display.bounds.left;
            adapter.y = display.bounds.top;
            adapter.width = display.current.width;
            adapter.height = display.current.height;
            adapter.bitsPerPixel = display.current.bitsPerPixel;
            adapter.refreshRate = display.current.refreshRate;
        }
        // The current mode stands in when the platform reports no desktop mode.
        const PlatformDisplayMode& desktop = display.desktop.width > 0 ? display.desktop : display.current;
        adapter.desktop.width = static_cast<uint16_t>(desktop.width);
        adapter.desktop.height = static_cast<uint16_t>(desktop.height);
        adapter.desktop.bitsPerPixel = static_cast<uint8_t>(desktop.bitsPerPixel);
        adapter.desktop.refreshRate = static_cast<uint8_t>(desktop.refreshRate & 0xFF);
        adapter.desktop.adapter = adapter.ordinal;
        adapter.workLeft = display.workArea.left;
        adapter.workTop = display.workArea.top;
        adapter.workRight = display.workArea.right;
        adapter.workBottom = display.workArea.bottom;
        // A square display does not count as portrait.
        if (adapter.width < adapter.height) adapter.flags |= ADAPTER_PORTRAIT;
        for (size_t m = 0; m < display.modes.size(); ++m) {
            const PlatformDisplayMode& mode = display.modes[m];
            if (mode.bitsPerPixel != 16 && mode.bitsPerPixel != 32) continue;
            DisplayMode kept;
            kept.width = static_cast<uint16_t>(mode.width);
            kept.height = static_cast<uint16_t>(mode.height);
            kept.bitsPerPixel = static_cast<uint8_t>(mode.bitsPerPixel);
            kept.refreshRate = static_cast<uint8_t>(mode.refreshRate & 0xFF);
            // The index counts the skipped depths too, so the numbers in the kept list can have
            // gaps.
            kept.modeNumber = static_cast<uint16_t>(m);
            kept.adapter = adapter.ordinal;
            adapter.modes.push_back(kept);
        }
        // Some systems list no modes at all; the desktop mode is one in any case.
        const bool listed = std::any_of(adapter.modes.begin(), adapter.modes.end(), [&](const DisplayMode& mode) {
            return mode.width == adapter.desktop.width && mode.height == adapter.desktop.height &&
                   mode.bitsPerPixel == adapter.desktop.bitsPerPixel;
        });
        // The depth rule holds for the added mode as well. The refresh rate plays no part in
        // deciding whether the desktop mode is already listed.
        if (!listed && (adapter.desktop.bitsPerPixel == 16 || adapter.desktop.bitsPerPixel == 32)) {
            adapter.modes.push_back(adapter.desktop);
        }
        g_Adapters.push_back(std::move(adapter));
    }
}

void GR_Display_ForgetAdapters()
{
    g_Adapters.clear();
    g_AdaptersRead = false;
}

const std::vector<DisplayAdapter>& GR_Display_Adapters()
{
    // Called only to fill the list when needed; its result is not used.
    Primary();
    return g_Adapters;
}

int GR_Display_GetWidth()
{
    const DisplayAdapter* primary = Primary();
    return primary != nullptr ? primary->width : 0;
}

int GR_Display_GetHeight()
{
    const DisplayAdapter* primary = Primary();
    return primary != nullptr ? primary->height : 0;
}

int GR_Display_GetColourDepth()
{
    const DisplayAdapter* primary = Primary();
    return primary != nullptr && primary->bitsPerPixel > 0 ? primary->bitsPerPixel : -1;
}

int GR_Display_GetFrequency()
{
    const DisplayAdapter* primary = Primary();
    return primary != nullptr && primary->refreshRate > 0 ? primary->refreshRate : -1;
}

bool GR_Display_TestMode(int width, int height, int frequency, int bitsPerPixel)
{
    const DisplayAdapter* primary = Primary();
    if (primary == nullptr) return false;
    return std::any_of(primary->modes.begin(), primary->modes.end(), [&](const DisplayMode& mode) {
        return Matches(mode, width, height, frequency, bitsPerPixel);
    });
}

// Works in three steps: fill the values left out from the current mode, choose a listed mode, then
// hand it to the window. The return value is the window's answer, or without a window whether the
// chosen mode is the desktop's.
bool GR_Display_SetMode(int width, int height, int frequency, int bitsPerPixel)
{
    GR_D3D_EnumAdapters();
    const DisplayAdapter* primary = Primary();
    if (primary == nullptr) return false;
    const int w = width > 0 ? width : primary->width;
    const int h = height > 0 ? height : primary->height;
    const int bits = bitsPerPixel > 0 ? bitsPerPixel : primary->bitsPerPixel;
    // Without a rate asked for, the current one is kept when the mode has it.
    const DisplayMode* chosen = nullptr;
    for (const DisplayMode& mode : primary->modes) {
        if (!Matches(mode, w, h, frequency, bits)) continue;
        // The first match stands unless no rate was asked for and a later one runs at the current
        // rate. With 60 and 144 Hz listed and 144 in force, 60 is taken first and then replaced by
        // 144.
        if (chosen == nullptr || (frequency <= 0 && mode.refreshRate == (primary->refreshRate & 0xFF))) chosen = &mode;
    }
    if (chosen == nullptr) return false;
    const DisplayMode& desktop = primary->desktop;
    const bool isDesktop = chosen->width == desktop.width && chosen->height == desktop.height &&
                           chosen->bitsPerPixel == desktop.bitsPerPixel && chosen->refreshRate == desktop.refreshRate;
    GlWindow* window = GR_Window_Handle();
    // Only a window holds a mode other than the desktop's.
    if (window == nullptr) return isDesktop;
    PlatformDisplayMode wanted;
    wanted.width = chosen->width;
    wanted.height = chosen->height;
    wanted.bitsPerPixel = chosen->bitsPerPixel;
    // The full requested rate is passed on, not the 8-bit one stored in the mode; 0 means that
    // none was asked for.
    wanted.refreshRate = frequency > 0 ? frequency : 0;
    // Null stands for the desktop's own mode.
    const bool changed = window->SetDisplayMode(isDesktop ? nullptr : &wanted);
    // This rebuild leaves primary, chosen and desktop dangling, so nothing below may read them.
    GR_D3D_EnumAdapters();
    return changed;
}

bool GR_Display_SetSize(int width, int height) { return GR_Display_SetMode(width, height, 0, 0); }
bool GR_Display_SetFrequency(int frequency) { return GR_Display_SetMode(0, 0, frequency, 0); }
bool GR_Display_SetColourDepth(int bitsPerPixel) { return GR_Display_SetMode(0, 0, 0, bitsPerPixel); }

int GR_Display_GetMouseX()
{
    int x = 0, y = 0;
    Platform_GlobalMouse(x, y);
    return x;
}

int GR_Display_GetMouseY()
{
    int x = 0, y = 0;
    Platform_GlobalMouse(x, y);
    return y;
}

void GR_Display_SetMouse(int x, int y)
{
    // Without the focus the request is dropped, not kept for later.
    if (GR_Window_HasFocus()) Platform_WarpMouseGlobal(x, y);
}

// With a 1920-wide display at x 0, a 640-wide client area and 8-pixel side borders, the outer
// width is 656; the frame starts at 632 and the client area at 640.
void GR_Window_Center()
{
    GlWindow* window = GR_Window_Handle();
    const DisplayAdapter* primary = Primary();
    if (window == nullptr || primary == nullptr) return;
    int left = 0, top = 0, right = 0, bottom = 0;
    window->BorderSizes(left, top, right, bottom);
    const PixelSize client = window->Size();
    const int outerWidth = client.width + left + right;
    const int outerHeight = client.height + top + bottom;
    // The platform places the client area: the frame goes around it.
    window->SetPosition(primary->x + (primary->width - outerWidth) / 2 + left,
                        primary->y + (primary->height - outerHeight) / 2 + top);
}

std::vector<double> GR_Window_GetVisibleRects(int x1, int y1, int x2, int y2)
{
    std::vector<double> out;
    // Displays without an overlap still add their eight values, so a display's data starts at
    // eight times its index.
    for (const DisplayAdapter& adapter : GR_Display_Adapters()) {
        const int left = std::max(x1, adapter.workLeft), top = std::max(y1, adapter.workTop);
        const int right = std::min(x2, adapter.workRight), bottom = std::min(y2, adapter.workBottom);
        // Edges that only touch do not overlap.
        if (left < right && top < bottom) {
            out.insert(out.end(), {double(left), double(top), double(right), double(bottom)});
        } else {
            out.insert(out.end(), {0.0, 0.0, 0.0, 0.0});
        }
        out.insert(out.end(), {double(adapter.workLeft), double(adapter.workTop), double(adapter.workRight),
                               double(adapter.workBottom)});
    }
    return out;
}

void GR_Display_SetVertexBufferMethod(int method)
{
    if (method < 0 || method > 2) return;
    // What is already batched is drawn before the strategy flags change; flushing needs a device.
    if (GR_Device() != nullptr) GraphicsFlush();
    g_Options.singleBuffer = method == 0;
    g_Options.noBuffer = method == 2;
}

int GR_Display_GetVertexBufferMethod()
{
    // Reverses the setter's mapping: with neither flag set the method is 1.
    if (g_Options.singleBuffer) return 0;
    return g_Options.noBuffer ? 2 : 1;
}

void GR_Display_SetTimingMethod(int method)
{
    if (method == 0 || method == 1) g_Options.timingMethod = method;
}

int GR_Display_GetTimingMethod() { return g_Options.timingMethod; }

void GR_Display_SetVectorAA(bool on) { g_Options.vectorAA = on; }
bool GR_Display_GetVectorAA() { return g_Options.vectorAA; }
void GR_Display_SetVectorAALevel(float level) { g_Options.vectorAALevel = std::clamp(level, 0.0f, 1.0f); }
float GR_Display_GetVectorAALevel() { return g_Options.vectorAALevel; }

// Also drops the adapter list, so the next query reads the displays afresh.
void GR_Display_ResetOptions()
{
    g_Options = DisplayOptions{};
    GR_Display_ForgetAdapters();
}

// The requested size is only recorded here; the main loop applies it a few
// frames later (the pending-resize countdown), so a game that sets the size
// several times in one step resizes once.

#include "runner/graphics/window_geometry.h"

#include <array>

#include "platform/cursor.h"
#include "platform/gl_window.h"
#include "runner/graphics/display.h"
#include "runner/graphics/graphics_device.h"

// Kept outside WindowState, so GR_Window_Reset doesn't stop a resize that is already pending.
int32_t g_PendingWindowCountdown = 0;

namespace {

// Everything GR_Window_Reset puts back to its defaults with one assignment; a new setting placed
// here is reset along with the rest.
struct WindowState {
    std::string caption;
    int requestedWidth = 0;
    int requestedHeight = 0;
    bool placedByGame = false;
    int minWidth = 0;
    int maxWidth = 0;
    int minHeight = 0;
    int maxHeight = 0;
    uint32_t colour = 0xFF000000u;
    int baseWidth = 0;
    int baseHeight = 0;
    // The constant as the game passed it, even one without a shape; shown holds the last shape
    // that was found.
    int cursor = 0;
    CursorShape shown = CursorShape::Arrow;
    bool showCursor = true;
};
WindowState g_State;

// Indexed by minus the constant (0 to 22).
constexpr std::array<CursorShape, 23> CURSOR_OF_CONSTANT = {
    CursorShape::Arrow,       // 0 cr_default
    CursorShape::None,        // -1 cr_none
    CursorShape::Arrow,       // -2 cr_arrow
    CursorShape::Cross,       // -3 cr_cross
    CursorShape::Beam,        // -4 cr_beam
    CursorShape::None,        // -5
    CursorShape::SizeNESW,    // -6 cr_size_nesw
    CursorShape::SizeNS,      // -7 cr_size_ns
    CursorShape::SizeNWSE,    // -8 cr_size_nwse
    CursorShape::SizeWE,      // -9 cr_size_we
    CursorShape::UpArrow,     // -10 cr_uparrow
    CursorShape::Wait,        // -11 cr_hourglass
    CursorShape::Hand,        // -12 cr_drag
    CursorShape::No,          // -13 cr_nodrop
    CursorShape::No,          // -14 cr_hsplit
    CursorShape::No,          // -15 cr_vsplit
    CursorShape::No,          // -16 cr_multidrag
    CursorShape::No,          // -17 cr_sqlwait
    CursorShape::No,          // -18 cr_no
    CursorShape::AppStarting, // -19 cr_appstart
    CursorShape::Help,        // -20 cr_help
    CursorShape::Hand,        // -21 cr_handpoint
    CursorShape::SizeAll,     // -22 cr_size_all
};

// The up-arrow, the start-up and the help pointer are drawn by the platform.
constexpr std::array<PlatformCursor, 15> PLATFORM_CURSOR_OF_SHAPE = {
    PlatformCursor::Arrow,  PlatformCursor::Arrow,    PlatformCursor::Cross,  PlatformCursor::IBeam,
    PlatformCursor::SizeNESW, PlatformCursor::SizeNS, PlatformCursor::SizeNWSE, PlatformCursor::SizeWE,
    PlatformCursor::UpArrow, PlatformCursor::Wait,    PlatformCursor::Hand,   PlatformCursor::No,
    PlatformCursor::AppStarting, PlatformCursor::Help, PlatformCursor::SizeAll,
};

void ApplyCursor()
{
    // The None shape hides the pointer and skips the table. The table is indexed by the shape's
    // value, so its order must follow the CursorShape enum.
    const bool visible = g_State.showCursor && g_State.shown != CursorShape::None;
    Platform_ShowCursor(visible);
    if (visible) Platform_SetCursor(PLATFORM_CURSOR_OF_SHAPE[static_cast<size_t>(g_State.shown)]);
}

// Sends all four limits together, as the window takes them in one call. With no window they stay
// in g_State and go out with the next limit that is set once a window exists.
void ApplyLimits()
{
    if (GlWindow* window = GR_Window_Handle()) {
        window->SetSizeLimits(g_State.minWidth, g_State.minHeight, g_State.maxWidth, g_State.maxHeight);
    }
}

}  // namespace

void GR_Window_SetCaption(const char* caption)
{
    // A null caption becomes an empty one. The text is kept here, so GR_Window_ApplyCaption can
    // send it again to a window created later.
    g_State.caption = caption != nullptr ? caption : "";
    GR_Window_ApplyCaption();
}

void GR_Window_ApplyCaption()
{
    if (GlWindow* window = GR_Window_Handle()) window->SetCaption(g_State.caption);
}

const std::string& GR_Window_GetCaption() { return g_State.caption; }

void GR_Window_SetPosition(int x, int y)
{
    // The platform places the client area itself: no border arithmetic here.
    if (GlWindow* window = GR_Window_Handle()) window->SetPosition(x, y);
}

int GR_Window_GetX()
{
    // The zeros are the answer when there is no window.
    int x = 0;
    int y = 0;
    if (GlWindow* window = GR_Window_Handle()) window->Position(x, y);
    return x;
}

int GR_Window_GetY()
{
    int x = 0;
    int y = 0;
    if (GlWindow* window = GR_Window_Handle()) window->Position(x, y);
    return y;
}

int GR_Window_GetWidth()
{
    GlWindow* window = GR_Window_Handle();
    return window != nullptr ? window->Size().width : 0;
}

int GR_Window_GetHeight()
{
    GlWindow* window = GR_Window_Handle();
    return window != nullptr ? window->Size().height : 0;
}

void GR_Window_SetSize(int width, int height)
{
    // A size that isn't positive is ignored entirely: the earlier request and the countdown both
    // stay.
    if (width <= 0 || height <= 0) return;
    g_State.requestedWidth = width;
    g_State.requestedHeight = height;
    // The request is recorded before this test, so it is up to date even when the window already
    // has that size and no resize is needed.
    if (GR_Window_GetWidth() == width && GR_Window_GetHeight() == height) return;
    // Starts the countdown again at 10, so a second call at 7 delays the resize. At 1 it is left
    // to finish, and a longer wait, such as 25, isn't shortened.
    if (g_PendingWindowCountdown <= 10 && g_PendingWindowCountdown != 1) g_PendingWindowCountdown = 10;
}

// Records the size without starting the countdown, so this call alone doesn't resize the window.
void GR_Window_SetRequestedSize(int width, int height)
{
    g_State.requestedWidth = width;
    g_State.requestedHeight = height;
}

void GR_Window_SetRectangle(int x, int y, int width, int height)
{
    GR_Window_SetPosition(x, y);
    GR_Window_SetSize(width, height);
    // Set even if the size was refused or there is no window, and kept until the reset.
    g_State.placedByGame = true;
}

int GR_Window_RequestedWidth() { return g_State.requestedWidth; }
int GR_Window_RequestedHeight() { return g_State.requestedHeight; }
bool GR_Window_PlacedByGame() { return g_State.placedByGame; }

// The four limit setters store first and then apply, because ApplyLimits reads the values from
// g_State.
void GR_Window_SetMinWidth(int value)
{
    g_State.minWidth = value;
    ApplyLimits();
}

void GR_Window_SetMaxWidth(int value)
{
    g_State.maxWidth = value;
    ApplyLimits();
}

void GR_Window_SetMinHeight(int value)
{
    g_State.minHeight = value;
    ApplyLimits();
}

void GR_Window_SetMaxHeight(int value)
{
    g_State.maxHeight = value;
    ApplyLimits();
}

// The top byte is replaced by full alpha: 0x12345678 is stored as 0xFF345678 and read back as
// 0x345678.
void GR_Window_SetColour(uint32_t colour) { g_State.colour = 0xFF000000u | (colour & 0xFFFFFFu); }
uint32_t GR_Window_GetColour() { return g_State.colour & 0xFFFFFFu; }

void GR_Window_SetBaseSize(int width, int height)
{
    g_State.baseWidth = width;
    g_State.baseHeight = height;
}
int GR_Window_GetBaseWidth() { return g_State.baseWidth; }
int GR_Window_GetBaseHeight() { return g_State.baseHeight; }

void GR_Window_MouseSet(int x, int y)
{
    GlWindow* window = GR_Window_Handle();
    // Without keyboard focus the pointer is left where it is, so a game in the background doesn't
    // pull it away from another window.
    if (window != nullptr && window->HasKeyboardFocus()) window->WarpMouse(x, y);
}

void GR_D3D_SetDeviceViewport(int x, int y, int width, int height)
{
    GraphicsDevice* device = GR_Device();
    // The viewport spans the full depth range, 0 to 1.
    if (device != nullptr) device->SetViewport(DeviceViewport{x, y, width, height, 0.0f, 1.0f});
}

bool GR_Window_CursorShapeOf(int constant, CursorShape& shape)
{
    // The accepted range must match the table's 23 entries: -21 reads entry 21, the hand. When
    // refused, shape isn't written.
    if (constant > 0 || constant < -22) return false;
    shape = CURSOR_OF_CONSTANT[static_cast<size_t>(-constant)];
    return true;
}

void GR_Window_SetCursor(int constant)
{
    // Stored before the check, so GR_Window_GetCursor returns what the game set even when the
    // pointer doesn't change.
    g_State.cursor = constant;
    CursorShape shape;
    if (!GR_Window_CursorShapeOf(constant, shape)) return;
    g_State.shown = shape;
    // While the cursor is hidden the new shape is only remembered; GR_Window_SetShowCursor applies
    // it when the cursor is shown again.
    if (g_State.showCursor) ApplyCursor();
}

int GR_Window_GetCursor() { return g_State.cursor; }

CursorShape GR_Window_ShownCursor() { return g_State.shown; }

void GR_Window_SetShowCursor(bool show)
{
    g_State.showCursor = show;
    // Showing the cursor while the shape is None still leaves it hidden, as ApplyCursor tests
    // both.
    ApplyCursor();
}

// Only the stored values change: the caption and size limits already given to a window aren't sent
// again from here.
void GR_Window_Reset()
{
    g_State = WindowState{};
    Platform_FreeCursors();
}

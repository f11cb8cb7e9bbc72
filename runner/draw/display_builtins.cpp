/*
 * Connects script names for the display, the window, the mouse, screenshots, pixel reads and
 * vector-sprite anti-aliasing to the graphics and window layers. Most built-ins are thin: they
 * read integers or switches, make one call and store a real. A few only change shared globals such
 * as g_AutomaticDrawing, g_ManualVsync, g_SleepMargin and g_PendingWindowCountdown, which take
 * effect outside these functions. The mode setters call for a display reset directly, while
 * display_reset and the alternate-sync setter arm the countdown instead.
 */
#include "runner/draw/display_builtins.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "runner/core/frame_clock.h"
#include "runner/graphics/display.h"
#include "runner/graphics/display_modes.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/view_mapping.h"
#include "runner/graphics/window_geometry.h"
#include "runner/input/input_state.h"
#include "runner/room/views.h"
#include "runner/object/game_globals.h"
#include "runner/object/input_events.h"
#include "runner/object/run_commands.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

namespace {

// The instances and the argument count are unnamed here, so they need no casts. A built-in that
// has to know the count must spell out its signature, as F_DisplayReset does.
#define BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int, RValue* args)
#define NO_RESULT (void)result
#define NO_ARGS (void)args

int I(RValue* a, int i) { return Code_GetArgInt32(a, i); }
bool B(RValue* a, int i) { return Code_GetArgBool(a, i); }

// ---- display ----------------------------------------------------------------

BUILTIN(F_DisplayGetWidth) { NO_ARGS; RValue_SetReal(&result, GR_Display_GetWidth()); }
BUILTIN(F_DisplayGetHeight) { NO_ARGS; RValue_SetReal(&result, GR_Display_GetHeight()); }
BUILTIN(F_DisplayGetColourDepth) { NO_ARGS; RValue_SetReal(&result, GR_Display_GetColourDepth()); }
BUILTIN(F_DisplayGetFrequency) { NO_ARGS; RValue_SetReal(&result, GR_Display_GetFrequency()); }
// A constant, not a query: scripts read 0 whatever the display is doing.
BUILTIN(F_DisplayGetOrientation) { NO_ARGS; RValue_SetReal(&result, 0); }

// A mode change asks for the display reset whatever its outcome.
void ModeResult(RValue& result, bool ok)
{
    // The outcome is stored before the reset is asked for, and the reset does not change it.
    RValue_SetReal(&result, ok ? 1 : 0);
    GR_D3D_ResetDisplay();
}
BUILTIN(F_DisplaySetSize) { ModeResult(result, GR_Display_SetSize(I(args, 0), I(args, 1))); }
BUILTIN(F_DisplaySetColourDepth) { ModeResult(result, GR_Display_SetColourDepth(I(args, 0))); }
BUILTIN(F_DisplaySetFrequency) { ModeResult(result, GR_Display_SetFrequency(I(args, 0))); }
BUILTIN(F_DisplaySetAll) { ModeResult(result, GR_Display_SetMode(I(args, 0), I(args, 1), I(args, 2), I(args, 3))); }
// Only asks whether the mode would work. It bypasses ModeResult, so unlike the setters it brings
// no display reset.
BUILTIN(F_DisplayTestAll)
{
    RValue_SetReal(&result, GR_Display_TestMode(I(args, 0), I(args, 1), I(args, 2), I(args, 3)) ? 1 : 0);
}
// Registered with one argument: the vertical-sync wish is read only when given.
void F_DisplayReset(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // A missing first argument counts as 0.
    GR_D3D_SetAntialias(argc > 0 ? I(args, 0) : 0);
    // The && keeps args[1] from being touched unless at least two arguments came in; with fewer,
    // vertical sync is switched off.
    GR_D3D_SetVSync(argc > 1 && B(args, 1));
    // Set after the two wishes above, so both are already stored when the pending reset runs.
    g_PendingWindowCountdown = 1;
}
BUILTIN(F_DisplayMouseGetX) { NO_ARGS; RValue_SetReal(&result, GR_Display_GetMouseX()); }
BUILTIN(F_DisplayMouseGetY) { NO_ARGS; RValue_SetReal(&result, GR_Display_GetMouseY()); }
BUILTIN(F_DisplayMouseSet) { NO_RESULT; GR_Display_SetMouse(I(args, 0), I(args, 1)); }
// Only stores the switch; this call itself draws nothing.
BUILTIN(F_DrawEnableDrawEvent) { NO_RESULT; g_AutomaticDrawing = B(args, 0); }
BUILTIN(F_DisplayGetVertexBufferMethod) { NO_ARGS; RValue_SetReal(&result, GR_Display_GetVertexBufferMethod()); }
// Reads back the stored wish, so a script sees its new setting even before the display reset has
// applied it.
BUILTIN(F_DisplayGetAlternateSync) { NO_ARGS; RValue_SetReal(&result, g_ManualVsync ? 1 : 0); }
BUILTIN(F_DisplaySetVertexBufferMethod) { NO_RESULT; GR_Display_SetVertexBufferMethod(I(args, 0)); }
BUILTIN(F_DisplaySetAlternateSync)
{
    NO_RESULT;
    // Every device here can flip with a wait: the wish is kept and applied
    // at the next display reset.
    g_ManualVsync = B(args, 0);
    g_PendingWindowCountdown = 1;
}
// The argument is ignored and the script is always given 0.
BUILTIN(F_DisplaySetUIVisibility) { NO_ARGS; RValue_SetReal(&result, 0); }
BUILTIN(F_DisplaySetTimingMethod) { NO_RESULT; GR_Display_SetTimingMethod(I(args, 0)); }
BUILTIN(F_DisplayGetTimingMethod) { NO_ARGS; RValue_SetReal(&result, GR_Display_GetTimingMethod()); }
// A negative margin would stretch the coarse sleep past the wait it ends.
BUILTIN(F_DisplaySetSleepMargin) { NO_RESULT; g_SleepMargin = std::max(0, I(args, 0)); }
// Returns the stored margin, which can differ from what was asked for: after a set with -5 this
// gives 0.
BUILTIN(F_DisplayGetSleepMargin) { NO_ARGS; RValue_SetReal(&result, g_SleepMargin); }

// ---- window -----------------------------------------------------------------

// Built-ins with no effect on this platform: their arguments are not read.
BUILTIN(F_NoEffect) { NO_RESULT; NO_ARGS; }
// The counterpart of F_NoEffect for getters: a window property whose setter does nothing reads as
// off.
BUILTIN(F_AlwaysZero) { NO_ARGS; RValue_SetReal(&result, 0); }
// The matching setter is F_NoEffect, so a script that tries to hide the window still reads 1 here.
BUILTIN(F_WindowGetVisible) { NO_ARGS; RValue_SetReal(&result, 1); }
BUILTIN(F_WindowSetFullscreen) { NO_RESULT; GR_Window_SetFullscreen(B(args, 0)); }
BUILTIN(F_WindowGetFullscreen) { NO_ARGS; RValue_SetReal(&result, GR_Window_GetFullscreen() ? 1 : 0); }
BUILTIN(F_WindowSetCaption)
{
    NO_RESULT;
    // Held in a local so that the text outlives the call that uses its pointer.
    const ArgText caption = Code_GetArgString(args, 0);
    GR_Window_SetCaption(caption.get());
}
BUILTIN(F_WindowGetCaption)
{
    NO_ARGS;
    // Whatever result held is let go before the caption string takes its place.
    RValue_Release(&result);
    RValue_SetString(&result, GR_Window_GetCaption().c_str());
}
BUILTIN(F_WindowSetCursor) { NO_RESULT; GR_Window_SetCursor(I(args, 0)); }
BUILTIN(F_WindowGetCursor) { NO_ARGS; RValue_SetReal(&result, GR_Window_GetCursor()); }
// The signed value is reinterpreted as unsigned, so the colour bits are kept even when the top bit
// is set.
BUILTIN(F_WindowSetColour) { NO_RESULT; GR_Window_SetColour(static_cast<uint32_t>(I(args, 0))); }
BUILTIN(F_WindowGetColour) { NO_ARGS; RValue_SetReal(&result, GR_Window_GetColour()); }
BUILTIN(F_WindowSetMinWidth) { NO_RESULT; GR_Window_SetMinWidth(I(args, 0)); }
BUILTIN(F_WindowSetMaxWidth) { NO_RESULT; GR_Window_SetMaxWidth(I(args, 0)); }
BUILTIN(F_WindowSetMinHeight) { NO_RESULT; GR_Window_SetMinHeight(I(args, 0)); }
BUILTIN(F_WindowSetMaxHeight) { NO_RESULT; GR_Window_SetMaxHeight(I(args, 0)); }
BUILTIN(F_WindowSetPosition) { NO_RESULT; GR_Window_SetPosition(I(args, 0), I(args, 1)); }
BUILTIN(F_WindowSetSize) { NO_RESULT; GR_Window_SetSize(I(args, 0), I(args, 1)); }
BUILTIN(F_WindowSetRectangle) { NO_RESULT; GR_Window_SetRectangle(I(args, 0), I(args, 1), I(args, 2), I(args, 3)); }
BUILTIN(F_WindowCenter) { NO_RESULT; NO_ARGS; GR_Window_Center(); }
BUILTIN(F_WindowGetX) { NO_ARGS; RValue_SetReal(&result, GR_Window_GetX()); }
BUILTIN(F_WindowGetY) { NO_ARGS; RValue_SetReal(&result, GR_Window_GetY()); }
BUILTIN(F_WindowGetWidth) { NO_ARGS; RValue_SetReal(&result, GR_Window_GetWidth()); }
BUILTIN(F_WindowGetHeight) { NO_ARGS; RValue_SetReal(&result, GR_Window_GetHeight()); }
BUILTIN(F_WindowGetVisibleRects)
{
    // These four are read as reals and cut toward zero, not read through I: 10.9 becomes 10 and
    // -0.5 becomes 0.
    const auto at = [&](int i) { return static_cast<int>(Code_GetArgReal(args, i)); };
    // The length of the list is decided by the window layer, and the script receives all of it as
    // an array of reals.
    const std::vector<double> values = GR_Window_GetVisibleRects(at(0), at(1), at(2), at(3));
    RValue_SetRealArray(&result, values);
}
// Window coordinates of input device 0, the same source the view and room variants below convert
// from.
BUILTIN(F_WindowMouseGetX) { NO_ARGS; RValue_SetReal(&result, IO_DeviceMouseX(0)); }
BUILTIN(F_WindowMouseGetY) { NO_ARGS; RValue_SetReal(&result, IO_DeviceMouseY(0)); }
BUILTIN(F_WindowMouseSet) { NO_RESULT; GR_Window_MouseSet(I(args, 0), I(args, 1)); }

// A view that is not shown gives 0.
int ViewMouse(int view, bool wantX)
{
    int rx = 0, ry = 0;
    // The same 0 comes back for both axes here, so a script cannot tell a view that is not shown
    // from a pointer at coordinate 0.
    if (!GR_Window_WindowToView(view, IO_DeviceMouseX(0), IO_DeviceMouseY(0), rx, ry)) return 0;
    // Both coordinates are worked out on every call and one is thrown away, so reading x and y
    // from a script converts the position twice.
    return wantX ? rx : ry;
}
BUILTIN(F_WindowViewMouseGetX) { RValue_SetReal(&result, ViewMouse(I(args, 0), true)); }
BUILTIN(F_WindowViewMouseGetY) { RValue_SetReal(&result, ViewMouse(I(args, 0), false)); }
// No view is named here, unlike in F_WindowViewMouseGetX: the window position is converted
// straight to room coordinates. Starting from 0 gives a defined result should the conversion leave
// x untouched.
BUILTIN(F_WindowViewsMouseGetX)
{
    NO_ARGS;
    int x = 0, y = 0;
    Input_WindowToRoom(IO_DeviceMouseX(0), IO_DeviceMouseY(0), x, y);
    RValue_SetReal(&result, x);
}
BUILTIN(F_WindowViewsMouseGetY)
{
    NO_ARGS;
    int x = 0, y = 0;
    Input_WindowToRoom(IO_DeviceMouseX(0), IO_DeviceMouseY(0), x, y);
    RValue_SetReal(&result, y);
}

// ---- screen and pixels ------------------------------------------------------

BUILTIN(F_ScreenSave)
{
    NO_RESULT;
    const ArgText name = Code_GetArgString(args, 0);
    Command_SaveScreenshot(name.get());
}

BUILTIN(F_ScreenSavePart)
{
    NO_RESULT;
    const ArgText name = Code_GetArgString(args, 0);
    // The file name takes argument 0, so the four numbers of the part begin at argument 1.
    Command_SaveScreenshotPart(name.get(), I(args, 1), I(args, 2), I(args, 3), I(args, 4));
}

// 0xAABBGGRR; 0 when the point is off the screen or cannot be read.
uint32_t PixelAt(RValue* args)
{
    int width = 0, height = 0;
    GR_D3D_GetScreenSize(width, height);
    int x = 0, y = 0;
    // The script's point is given in the current view, so it is mapped to window pixels first;
    // testing the raw numbers against the screen size would compare two different coordinate
    // systems.
    GR_Window_ViewToWindow(g_ViewCurrent, Code_GetArgReal(args, 0), Code_GetArgReal(args, 1), x, y);
    // The far edges are excluded: on a screen 640 wide, x 639 is read and x 640 gives 0. The test
    // has to stand before the read, which gets the point as it is.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return GR_D3D_GetPixel(x, y);
}
// The mask drops the alpha byte: 0xFF0000FF comes back as 255. For a point off the screen the
// result is 0, the same as for black.
BUILTIN(F_DrawGetPixel) { RValue_SetReal(&result, PixelAt(args) & 0xFFFFFFu); }
// Keeps the alpha byte. The value is unsigned, so 0xFFFFFFFF reaches the script as 4294967295 and
// not as -1; a real holds every 32-bit integer exactly.
BUILTIN(F_DrawGetPixelExt) { RValue_SetReal(&result, PixelAt(args)); }

// ---- vector-sprite anti-aliasing --------------------------------------------

BUILTIN(F_DrawEnableSwfAA) { NO_RESULT; GR_Display_SetVectorAA(B(args, 0)); }
// The level is passed on as a float with no limits applied here.
BUILTIN(F_DrawSetSwfAALevel) { NO_RESULT; GR_Display_SetVectorAALevel(Code_GetArgFloat(args, 0)); }
BUILTIN(F_DrawGetSwfAALevel) { NO_ARGS; RValue_SetReal(&result, GR_Display_GetVectorAALevel()); }

// The third column is the argument count. Names bound to F_NoEffect or F_AlwaysZero are still
// listed, so scripts that use them find a function to call. An entry such as window_view_mouse_set
// still declares its three arguments although none of them is read.
constexpr FunctionRegistration kDisplayBuiltins[] = {
    {"display_get_width", F_DisplayGetWidth, 0, 0},
    {"display_get_height", F_DisplayGetHeight, 0, 0},
    {"display_get_colordepth", F_DisplayGetColourDepth, 0, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0, 0},
    {"display_get_orientation", F_DisplayGetOrientation, 0, 0},
    {"display_set_size", F_DisplaySetSize, 2, 1},
    {"display_set_colordepth", F_DisplaySetColourDepth, 1, 1},
    {"display_set_frequency", F_DisplaySetFrequency, 1, 1},
    {"display_set_all", F_DisplaySetAll, 4, 1},
    {"display_test_all", F_DisplayTestAll, 4, 1},
    {"display_reset", F_DisplayReset, 1, 1},
    {"display_mouse_get_x", F_DisplayMouseGetX, 0, 0},
    {"display_mouse_get_y", F_DisplayMouseGetY, 0, 0},
    {"display_mouse_set", F_DisplayMouseSet, 2, 0},
    {"draw_enable_drawevent", F_DrawEnableDrawEvent, 1, 0},
    {"display_get_windows_vertex_buffer_method", F_DisplayGetVertexBufferMethod, 0, 0},
    {"display_get_windows_alternate_sync", F_DisplayGetAlternateSync, 0, 0},
    {"display_set_windows_vertex_buffer_method", F_DisplaySetVertexBufferMethod, 1, 0},
    {"display_set_windows_alternate_sync", F_DisplaySetAlternateSync, 1, 0},
    {"display_set_ui_visibility", F_DisplaySetUIVisibility, 1, 0},
    {"display_set_timing_method", F_DisplaySetTimingMethod, 1, 0},
    {"display_get_timing_method", F_DisplayGetTimingMethod, 0, 0},
    {"display_set_sleep_margin", F_DisplaySetSleepMargin, 1, 0},
    {"display_get_sleep_margin", F_DisplayGetSleepMargin, 0, 0},
    {"window_set_visible", F_NoEffect, 1, 0},
    {"window_get_visible", F_WindowGetVisible, 0, 0},
    {"window_set_fullscreen", F_WindowSetFullscreen, 1, 0},
    {"window_get_fullscreen", F_WindowGetFullscreen, 0, 0},
    {"window_set_showborder", F_NoEffect, 1, 0},
    {"window_get_showborder", F_AlwaysZero, 0, 0},
    {"window_set_showicons", F_NoEffect, 1, 0},
    {"window_get_showicons", F_AlwaysZero, 0, 0},
    {"window_set_stayontop", F_NoEffect, 1, 0},
    {"window_get_stayontop", F_AlwaysZero, 0, 0},
    {"window_set_sizeable", F_NoEffect, 1, 0},
    {"window_get_sizeable", F_AlwaysZero, 0, 0},
    {"window_set_caption", F_WindowSetCaption, 1, 0},
    {"window_get_caption", F_WindowGetCaption, 0, 0},
    {"window_set_cursor", F_WindowSetCursor, 1, 0},
    {"window_get_cursor", F_WindowGetCursor, 0, 0},
    {"window_set_color", F_WindowSetColour, 1, 0},
    {"window_set_colour", F_WindowSetColour, 1, 0},
    {"window_get_color", F_WindowGetColour, 0, 0},
    {"window_get_colour", F_WindowGetColour, 0, 0},
    {"window_set_min_width", F_WindowSetMinWidth, 1, 0},
    {"window_set_max_width", F_WindowSetMaxWidth, 1, 0},
    {"window_set_min_height", F_WindowSetMinHeight, 1, 0},
    {"window_set_max_height", F_WindowSetMaxHeight, 1, 0},
    {"window_set_position", F_WindowSetPosition, 2, 0},
    {"window_set_size", F_WindowSetSize, 2, 0},
    {"window_set_rectangle", F_WindowSetRectangle, 4, 0},
    {"window_center", F_WindowCenter, 0, 0},
    {"window_default", F_NoEffect, 0, 0},
    {"window_get_x", F_WindowGetX, 0, 0},
    {"window_get_y", F_WindowGetY, 0, 0},
    {"window_get_width", F_WindowGetWidth, 0, 0},
    {"window_get_height", F_WindowGetHeight, 0, 0},
    {"window_get_visible_rects", F_WindowGetVisibleRects, 4, 0},
    {"window_mouse_get_x", F_WindowMouseGetX, 0, 0},
    {"window_mouse_get_y", F_WindowMouseGetY, 0, 0},
    {"window_mouse_set", F_WindowMouseSet, 2, 0},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1, 0},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1, 0},
    {"window_view_mouse_set", F_NoEffect, 3, 0},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0, 0},
    {"window_views_mouse_set", F_NoEffect, 2, 0},
    {"screen_save", F_ScreenSave, 1, 0},
    {"screen_save_part", F_ScreenSavePart, 5, 0},
    {"draw_getpixel", F_DrawGetPixel, 2, 0},
    {"draw_getpixel_ext", F_DrawGetPixelExt, 2, 0},
};

// These names are not in kDisplayBuiltins and come in through their own registrar.
constexpr FunctionRegistration kVectorAABuiltins[] = {
    {"draw_enable_swf_aa", F_DrawEnableSwfAA, 1, 1},
    {"draw_set_swf_aa_level", F_DrawSetSwfAALevel, 1, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAALevel, 0, 1},
};

}  // namespace

// Adds the display, window, screen and pixel names, but not the anti-aliasing ones.
void Graphics_RegisterDisplayFunctions() { FunctionTable_AddAll(kDisplayBuiltins); }

// Has to be called in addition to Graphics_RegisterDisplayFunctions; the two tables share no
// names, so neither replaces an entry of the other.
void Graphics_RegisterVectorAAFunctions() { FunctionTable_AddAll(kVectorAABuiltins); }

#undef BUILTIN
#undef NO_RESULT
#undef NO_ARGS

// The GUI layer's size and scaling, positions in GUI space, and where the
// application surface is shown. The setters only store the settings; the
// room renderer builds the GUI transform from them when the GUI events
// begin, and at once when a setter runs inside those events.

#include <cmath>

#include "runner/graphics/graphics_device.h"
#include "runner/graphics/gui_view.h"
#include "runner/graphics/view_mapping.h"
#include "runner/input/input_state.h"
#include "runner/maker/maker_routines.h"
#include "runner/room/room_renderer.h"
#include "runner/script/arg_readers.h"
#include "runner/script/shared_array.h"

namespace {

// A power of two, so a float holds it exactly and a test for equality with it is dependable.
constexpr float kUnsetOffset = 2147483648.0f;

// Leaves width and height alone, so a caller may store them before or after. Scales and offsets
// are overwritten, so these must be stored after it.
void ResetGui(bool maximise)
{
    GuiSettings& gui = GUI_Settings();
    gui.xOffset = gui.yOffset = kUnsetOffset;
    gui.maximise = maximise;
    gui.xScale = gui.yScale = 1.0f;
}

// Has to be the last step of a setter, since the view is rebuilt from whatever the settings hold
// at that moment.
void ApplyInsideGuiEvents()
{
    if (g_DrawingGUI) GUI_UpdateView();
}

int BackBufferWidth() { return GR_Device() != nullptr ? GR_Device()->BackBufferWidth() : 0; }
int BackBufferHeight() { return GR_Device() != nullptr ? GR_Device()->BackBufferHeight() : 0; }

// A device's window position mapped through the inverse GUI matrix; false
// for a device outside 0 to 9.
bool DeviceToGui(RValue* args, float& gx, float& gy)
{
    const int32_t device = Code_GetArgInt32(args, 0);
    // The unsigned cast folds both bounds into one test: -1 becomes 4294967295 and fails like any
    // index that is too large. gx and gy are then left as they were.
    if (static_cast<uint32_t>(device) >= static_cast<uint32_t>(IO_MOUSE_DEVICES)) return false;
    Matrix44 view;
    Matrix44 inverse;
    GUI_BuildTransform(view, inverse);
    const float wx = static_cast<float>(IO_DeviceMouseX(device));
    const float wy = static_cast<float>(IO_DeviceMouseY(device));
    // The point is a row vector with z = 0 and w = 1, so elements 12 and 13 are the translation.
    // With m[0] = 0.5, m[4] = 0 and m[12] = -10, a wx of 300 gives gx = 140.
    gx = wx * inverse.m[0] + wy * inverse.m[4] + inverse.m[12];
    gy = wx * inverse.m[1] + wy * inverse.m[5] + inverse.m[13];
    return true;
}

}  // namespace

// Both arguments must be present, as argc is not consulted.
void F_DisplaySetGuiSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GuiSettings& gui = GUI_Settings();
    gui.width = static_cast<float>(Code_GetArgInt32(args, 0));
    gui.height = static_cast<float>(Code_GetArgInt32(args, 1));
    ResetGui(false);
    ApplyInsideGuiEvents();
    Maker_SetReal(result, 0);
}

void F_DisplaySetGuiMaximise(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GuiSettings& gui = GUI_Settings();
    ResetGui(true);
    // A negative size makes the two size getters answer with the back buffer's size.
    gui.width = gui.height = -1.0f;
    // Arguments count from the left, and those left out keep the reset values: scale 1 and the
    // unset offset.
    if (argc >= 1) gui.xScale = Code_GetArgFloat(args, 0);
    if (argc >= 2) gui.yScale = Code_GetArgFloat(args, 1);
    if (argc >= 3) gui.xOffset = Code_GetArgFloat(args, 2);
    if (argc >= 4) gui.yOffset = Code_GetArgFloat(args, 3);
    ApplyInsideGuiEvents();
}

void F_DisplayGetGuiWidth(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const float width = GUI_Settings().width;
    // Zero counts as a set size and is returned as it is. Without a graphics device the fallback
    // is 0.
    Maker_SetReal(result, width >= 0 ? static_cast<double>(width) : BackBufferWidth());
}

void F_DisplayGetGuiHeight(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const float height = GUI_Settings().height;
    Maker_SetReal(result, height >= 0 ? static_cast<double>(height) : BackBufferHeight());
}

void F_DeviceMouseXToGui(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    float gx = 0, gy = 0;
    // Floor, not truncation, keeps -0.5 at -1 instead of pulling it into pixel 0. For a refused
    // device the result is not written, so it keeps what the caller put there.
    if (DeviceToGui(args, gx, gy)) Maker_SetReal(result, std::floor(gx));
}

void F_DeviceMouseYToGui(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    float gx = 0, gy = 0;
    if (DeviceToGui(args, gx, gy)) Maker_SetReal(result, std::floor(gy));
}

void F_ApplicationGetPosition(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    GR_Window_GetAppSurfaceRect(left, top, right, bottom);
    // Two corners, not a corner and a size: the width is element 2 minus element 0.
    const double values[] = {static_cast<double>(left), static_cast<double>(top), static_cast<double>(right),
                             static_cast<double>(bottom)};
    // The old value is let go before the array takes its place.
    RValue_Release(&result);
    RValue_SetRealArray(&result, values);
}

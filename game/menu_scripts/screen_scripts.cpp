/*
 * Fits view 0 to the window or display, converts pointer positions to the GUI layer and drives a
 * smooth camera. The fits read a size, derive the view from its aspect, then set the port and the
 * surface. The camera lives in the calling instance's variables: InitSmoothCam fills them from the
 * current view, so the view must be fitted before it; SmoothCamStart then jumps to the target, and
 * SmoothCam runs per step to ease, shake or pan. The script forms at the end unpack arguments and
 * wrap these functions' results.
 */
#include "game/menu_scripts/screen_scripts.h"

#include <cmath>
#include <utility>

#include "game/link/game_code.h"
#include "game/link/gml_constants.h"
#include "runner/core/random.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;

// Gamepad codes of the world map's panning.
constexpr int kShoulderL = 32773, kShoulderR = 32774, kShoulderLB = 32775, kShoulderRB = 32776;
constexpr int kAxisRH = 32787, kAxisRV = 32788;
constexpr int kMouseLeft = 1;

// The old value is released before it is overwritten, so that a string or array it held is not
// leaked.
RValue& RealResult(RValue& result, double value)
{
    RValue_Release(&result);
    result = RValue_MakeReal(value);
    return result;
}

// A missing argument reads as 0 instead of reaching past the end of args.
double Argument(int argc, RValue** args, int i) { return i < argc ? Value::Of(*args[i]).Real() : 0; }

enum class SizeSource { Window, Display, None };

// Where the fitting scripts take the size from on each platform.
SizeSource FitSource(double os)
{
    for (const double w : {0.0, 1.0, 6.0, 9.0}) {
        if (Same(os, w)) return SizeSource::Window;
    }
    // Among these, os_type.h names 3 as iOS, 4 as Android and 7 as Windows Phone.
    for (const double d : {3.0, 4.0, 7.0, 8.0}) {
        if (Same(os, d)) return SizeSource::Display;
    }
    return SizeSource::None;
}

// Step 1 of both fits: the size, at least 1; on a platform that gives none
// the last size stays.
void ReadSize(Code& c)
{
    const SizeSource source = FitSource(c.Get(Builtin::os_type).Real());
    if (source == SizeSource::None) return;
    const bool window = source == SizeSource::Window;
    const double width = c.Call(window ? Fn::window_get_width : Fn::display_get_width).Real();
    const double height = c.Call(window ? Fn::window_get_height : Fn::display_get_height).Real();
    // The lower limit of 1 keeps the callers' width / height from dividing by zero when a window
    // reports no size: 0 by 0 becomes 1 by 1, aspect 1.
    c.Set(Instance::cur_width, std::fmax(1, width));
    c.Set(Instance::cur_height, std::fmax(1, height));
}

// Steps 4 and 5: the port is the whole window, the surface the view's size.
void PortAndSurface(Code& c)
{
    // The view's size must already be set, because the surface takes it: a 1280 by 720 view in a
    // 1920 by 1080 window gets a 1280 by 720 surface.
    c.Line(4).Set(Builtin::view_wport, c.Get(Instance::cur_width), 0);
    c.Set(Builtin::view_hport, c.Get(Instance::cur_height), 0);
    c.Line(5).Discard(Fn::surface_resize, c.Get(Builtin::application_surface), c.Get(Builtin::view_wview, 0),
                      c.Get(Builtin::view_hview, 0));
}

// The first live instance of the camera's target, or null.
CInstance* Target(Code& c)
{
    const int32_t target = static_cast<int32_t>(Real(c, Instance::camTarget));
    if (!Instance_Exists(c.Self(), c.Other(), target)) return nullptr;
    return Instance_FindNth(c.Self(), c.Other(), target, 0);
}

// Round the centre, keep it camWidth / 2 and camHeight / 2 inside the room
// (the upper bound wins in a room smaller than the view) and put the view's
// corner around it.
void ClampAndPlace(Code& c)
{
    c.Set(Builtin::x, c.Call(Fn::round, c.Get(Builtin::x)));
    c.Set(Builtin::y, c.Call(Fn::round, c.Get(Builtin::y)));
    // The half sizes come from InitSmoothCam, which must have run. With camWidth 1280 in a room
    // 2000 wide, the centre stays within 640 to 1360 and the view's left edge within 0 to 720. In
    // a room 1000 wide the centre is 360 and the left edge -280.
    const double halfWidth = Real(c, Instance::camWidth) / 2, halfHeight = Real(c, Instance::camHeight) / 2;
    c.Set(Builtin::x, c.Call(Fn::clamp, c.Get(Builtin::x), halfWidth, c.Get(Builtin::room_width).Real() - halfWidth));
    c.Set(Builtin::y,
          c.Call(Fn::clamp, c.Get(Builtin::y), halfHeight, c.Get(Builtin::room_height).Real() - halfHeight));
    c.Set(Builtin::view_xview, X(c) - halfWidth, 0);
    c.Set(Builtin::view_yview, Y(c) - halfHeight, 0);
}

// random(n) + random(-n), rounded: one shake offset.
double ShakeOffset(Code& c, double shake)
{
    // Two statements fix the order of the two draws; inside one expression C++ could evaluate them
    // either way round. With shake 10, draws of 0.7 and 0.3 give 7 - 3 = 4.
    const double a = Random_Real(1.0) * shake;
    const double b = Random_Real(1.0) * -shake;
    return c.Call(Fn::round, a + b).Real();
}

bool PadButton(Code& c, double pad, int button) { return c.Call(Fn::gamepad_button_check, pad, button).IsTrue(); }
double PadAxis(Code& c, double pad, int axis) { return c.Call(Fn::gamepad_axis_value, pad, axis).Real(); }

// The world map's panning while the camera does not follow.
void Pan(Code& c)
{
    // The directions stay 0 when no oCamera exists to supply the pad number, so panning by mouse
    // still works without it.
    double left = 0, right = 0, down = 0, up = 0;
    c.Line(20);
    if (Instance_Exists(c.Self(), c.Other(), object::oCamera)) {
        CInstance* camera = Instance_FindNth(c.Self(), c.Other(), object::oCamera, 0);
        const double p = GetOn(camera, Instance::pad).Real();
        left = (PadButton(c, p, kShoulderL) || PadButton(c, p, kShoulderLB) || Less(PadAxis(c, p, kAxisRH), 0)) ? 1 : 0;
        right =
            (PadButton(c, p, kShoulderR) || PadButton(c, p, kShoulderRB) || Less(0, PadAxis(c, p, kAxisRH))) ? 1 : 0;
        down = Less(0, PadAxis(c, p, kAxisRV)) ? 1 : 0;
        up = Less(PadAxis(c, p, kAxisRV), 0) ? 1 : 0;
    }
    c.Line(21).Set(Builtin::x, X(c) + (right - left) * 8);
    c.Set(Builtin::y, Y(c) + (down - up) * 8);
    c.Line(22);
    // The grab point is stored before the held-button test below, so on the step of the press the
    // drag formula gives back the same centre.
    if (c.Call(Fn::mouse_check_button_pressed, kMouseLeft).IsTrue()) {
        c.Set(Instance::drag_x, c.Get(Builtin::mouse_x));
        c.Set(Instance::drag_y, c.Get(Builtin::mouse_y));
    }
    c.Line(23);
    if (c.Call(Fn::mouse_check_button, kMouseLeft).IsTrue()) {
        // Mouse positions are in room coordinates, so this keeps the grabbed point under the
        // pointer: grabbed at 500 with the centre at 400, a pointer now at 530 gives 500 - (530 -
        // 400) = 370.
        c.Set(Builtin::x, Real(c, Instance::drag_x) - (c.Get(Builtin::mouse_x).Real() - X(c)));
        c.Set(Builtin::y, Real(c, Instance::drag_y) - (c.Get(Builtin::mouse_y).Real() - Y(c)));
    }
    c.Line(24);
    ClampAndPlace(c);
}

}  // namespace

void ScrResize(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Script_scr_Resize, self, other);
    c.Line(1);
    ReadSize(c);
    const double width = Real(c, Instance::cur_width), height = Real(c, Instance::cur_height);
    c.Line(2);
    const double aspect = width / height;
    c.Line(3);
    // Portrait fixes the height and derives the width; landscape and square do the reverse. With
    // min_width 1280, a 1920 by 1080 window gives 1280 by 720; with min_height 720, a 1080 by 1920
    // window gives 405 by 720.
    if (Less(width, height)) {
        c.Set(Builtin::view_wview, Real(c, Instance::min_height) * aspect, 0);
        c.Set(Builtin::view_hview, c.Get(Instance::min_height), 0);
    } else {
        c.Set(Builtin::view_wview, c.Get(Instance::min_width), 0);
        c.Set(Builtin::view_hview, Real(c, Instance::min_width) / aspect, 0);
    }
    PortAndSurface(c);
}

void ScrResizeNoControls(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Script_scr_Resize_NoControls, self, other);
    c.Line(1);
    ReadSize(c);
    const double width = Real(c, Instance::cur_width), height = Real(c, Instance::cur_height);
    const double aspect = width / height;
    c.Line(3);
    if (Less(width, height)) {
        c.Set(Builtin::view_hview, c.Call(Fn::median, c.Get(Instance::min_height), height, c.Get(Builtin::room_height)),
              0);
        c.Set(Builtin::view_wview, View(c, Builtin::view_hview) * aspect, 0);
    } else {
        // The median of three acts as a clamp when the room is at least min_width wide: minimum
        // 1280, window 1920 and room 1600 give 1600. The height is then derived from the stored
        // width, so it is not itself held to the room.
        c.Set(Builtin::view_wview, c.Call(Fn::median, c.Get(Instance::min_width), width, c.Get(Builtin::room_width)),
              0);
        c.Set(Builtin::view_hview, View(c, Builtin::view_wview) / aspect, 0);
    }
    PortAndSurface(c);
}

namespace {

// Scales the position's share of the window or display to the GUI layer: 960 of 1920 on a GUI 1280
// wide gives 640.
double MouseGui(Code& c, double position, Fn guiSize, Fn windowSize, Fn displaySize)
{
    const double os = c.Get(Builtin::os_type).Real();
    const bool window = Same(os, 0) || Same(os, 6) || Same(os, 1);
    return c.Call(guiSize).Real() * (position / c.Call(window ? windowSize : displaySize).Real());
}

}  // namespace

double ScrMouseGuiX(CInstance* self, CInstance* other, double mx)
{
    Code c(code::cvl_Script_scr_mouse_gui_x, self, other);
    return MouseGui(c.Line(1), mx, Fn::display_get_gui_width, Fn::window_get_width, Fn::display_get_width);
}

double ScrMouseGuiY(CInstance* self, CInstance* other, double my)
{
    Code c(code::cvl_Script_scr_mouse_gui_y, self, other);
    return MouseGui(c.Line(1), my, Fn::display_get_gui_height, Fn::window_get_height, Fn::display_get_height);
}

void InitSmoothCam(CInstance* self, CInstance* other, double target)
{
    Code c(code::cvl_Script_init_smooth_cam, self, other);
    c.Line(1).Set(Instance::maxShake, 30);
    c.Line(2);
    if (c.Global(Global::smoothCam).IsTrue()) {
        // Switches off the built-in following, which would otherwise move the same view. With
        // smoothCam off, the other branch relies on it instead, and the two camera functions below
        // return at once.
        c.Line(3).Set(Builtin::view_object, kNoone, 0);
        c.Line(4).Set(Instance::camTarget, target);
        c.Line(5).Set(Instance::camFollow, 1);
        c.Line(6).Set(Instance::camShake, 0);
        c.Line(7).Set(Instance::camWidth, c.Get(Builtin::view_wview, 0));
        c.Line(8).Set(Instance::camHeight, c.Get(Builtin::view_hview, 0));
        // Port pixels per view unit: a 1920 port over a 1280 view gives 1.5.
        c.Line(9).Set(Instance::camScale, View(c, Builtin::view_wport) / Real(c, Instance::camWidth));
    } else {
        c.Line(11).Set(Builtin::view_object, target, 0);
    }
}

void SmoothCamStart(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Script_smooth_cam_start, self, other);
    c.Line(1);
    if (!c.Global(Global::smoothCam).IsTrue()) return;
    c.Line(2);
    CInstance* target = Target(c);
    if (target == nullptr) return;
    c.Line(3);
    if (!c.Get(Instance::camFollow).IsTrue()) return;
    // Jumps straight to the target, so the camera does not have to ease in from wherever the
    // controller stands.
    c.Line(4).Set(Builtin::x, static_cast<double>(target->m_x));
    c.Set(Builtin::y, static_cast<double>(target->m_y));
    ClampAndPlace(c.Line(5));
}

void SmoothCam(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Script_smooth_cam, self, other);
    c.Line(1);
    if (!c.Global(Global::smoothCam).IsTrue()) return;
    c.Line(2);
    CInstance* target = Target(c);
    // Without a live target the function ends here, so the map does not pan either.
    if (target == nullptr) return;
    c.Line(3);
    if (c.Get(Instance::camFollow).IsTrue()) {
        // From 100 towards 200 the centre goes to 110, then 119. As the result is rounded, a small
        // gap stops closing: from 100 towards 104 gives 100.4, stored as 100.
        c.Line(4).Set(Builtin::x, c.Call(Fn::lerp, c.Get(Builtin::x), static_cast<double>(target->m_x), 0.1));
        c.Set(Builtin::y, c.Call(Fn::lerp, c.Get(Builtin::y), static_cast<double>(target->m_y), 0.1));
        ClampAndPlace(c.Line(5));
        c.Line(6).Discard(Fn::randomize);
        const double shake = Real(c, Instance::camShake);
        // The offset goes to the view's corner and not to x and y, so shakes do not add up: the
        // next step places the corner afresh. Coming after the clamp, it can show a little beyond
        // the room's edge.
        c.Line(7).Set(Builtin::view_xview, View(c, Builtin::view_xview) + ShakeOffset(c, shake), 0);
        c.Set(Builtin::view_yview, View(c, Builtin::view_yview) + ShakeOffset(c, shake), 0);
        // A shake of 30 falls to 27, then 24.3, and after 39 steps is below 0.5, where the offsets
        // round to 0.
        c.Line(8).Set(Instance::camShake, Real(c, Instance::camShake) * 0.9);
        return;
    }
    c.Line(19);
    if (c.Get(Builtin::room).Equals(room::room_map1)) Pan(c);
}

// The two resize scripts return 1, the three camera scripts 0.
RValue& Script_scr_Resize(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    ScrResize(self, other);
    return RealResult(result, 1);
}

RValue& Script_scr_Resize_NoControls(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    ScrResizeNoControls(self, other);
    return RealResult(result, 1);
}

RValue& Script_scr_mouse_gui_x(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    return RealResult(result, ScrMouseGuiX(self, other, Argument(argc, args, 0)));
}

RValue& Script_scr_mouse_gui_y(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    return RealResult(result, ScrMouseGuiY(self, other, Argument(argc, args, 0)));
}

RValue& Script_init_smooth_cam(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    InitSmoothCam(self, other, Argument(argc, args, 0));
    return RealResult(result, 0);
}

RValue& Script_smooth_cam_start(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    SmoothCamStart(self, other);
    return RealResult(result, 0);
}

RValue& Script_smooth_cam(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    SmoothCam(self, other);
    return RealResult(result, 0);
}

}  // namespace game

#pragma once
// The screen scripts every screen controller runs on itself:
//
// - scr_Resize fits view 0 and the application surface to the window with
//   the window's aspect (as wide as the room's designed view in landscape, as
//   high as it in portrait) and gives the port the whole window;
//   scr_Resize_NoControls lets the view grow with the window up to the room.
// - scr_mouse_gui_x and scr_mouse_gui_y turn a raw window position into GUI
//   layer pixels.
// - init_smooth_cam, smooth_cam_start and smooth_cam move view 0 after a
//   target object: the controller's own x and y are the camera centre, which
//   eases a tenth of the way per step, stays inside the room and shakes after
//   a hit; on the world map, with following off, the map pans by gamepad and
//   mouse drag instead.
//
// The controllers' events call the C++ forms; the code table binds the
// script forms.

#include "runner/object/compiled_game_link.h"

namespace game {

void ScrResize(CInstance* self, CInstance* other);
void ScrResizeNoControls(CInstance* self, CInstance* other);
double ScrMouseGuiX(CInstance* self, CInstance* other, double mx);
double ScrMouseGuiY(CInstance* self, CInstance* other, double my);
void InitSmoothCam(CInstance* self, CInstance* other, double target);
void SmoothCamStart(CInstance* self, CInstance* other);
void SmoothCam(CInstance* self, CInstance* other);

RValue& Script_scr_Resize(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_Resize_NoControls(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_mouse_gui_x(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_mouse_gui_y(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_init_smooth_cam(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_smooth_cam_start(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_smooth_cam(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

}  // namespace game

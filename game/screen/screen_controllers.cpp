/*
 * Fits the game picture to the window and moves the camera, through event handlers for three kinds
 * of controller instance. Create stores the view's size and makes the first fit, Step refits when
 * the client size changes, End Step and Room Start drive the smooth camera, and Post Draw
 * stretches the application surface over the window. For the level and credits controllers Draw
 * GUI also sizes the GUI layer and leaves the picture's rectangle in instance variables, which the
 * heads-up display reads. The order in Create matters: base size, then fit, then camera.
 */
#include "game/screen/screen_controllers.h"

#include <cmath>

#include "game/link/compiled_game.h"
#include "game/link/game_code.h"
#include "game/menu_scripts/screen_scripts.h"
#include "game/progress/save_file.h"
#include "game/screen/hud.h"
#include "game/startup/gamepad_hotplug.h"
#include "game/link/gml_constants.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/view_mapping.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"
#include "runner/object/variable_access.h"
#include "runner/script/variable_registry.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;

// The back keys of the credits: second face button, select, Esc, Backspace.
constexpr int kPadFace2 = 32770, kPadSelect = 32777, kKeyEscape = 27, kKeyBackspace = 8;

void SetElement(Code& c, Instance variable, int index, double value)
{
    RValue element = RValue_MakeReal(value);
    Variable_SetValue(c.Self(), VARIABLE_ID_BASE + static_cast<int>(variable), index, &element);
}

// The room's designed view, taken before the first fit.
void TakeBaseSize(Code& c)
{
    c.Set(Instance::min_width, c.Get(Builtin::view_wview, 0));
    c.Set(Instance::min_height, c.Get(Builtin::view_hview, 0));
}

// Refit when the window's client size is not the one of the last fit (the
// height is read only when the widths match).
void SizeWatch(Code& c)
{
    c.Line(1);
    // This polls in every step, so the common case costs two comparisons, and ScrResize runs only
    // when one of them fails.
    if (!Same(Real(c, Instance::cur_width), c.Call(Fn::window_get_width).Real()) ||
        !Same(Real(c, Instance::cur_height), c.Call(Fn::window_get_height).Real())) {
        ScrResize(c.Self(), c.Other());
    }
}

void SetUpPad(Code& c)
{
    // ligaDetectaControle switches on the work of GamepadHotPlug. The values 0.5 and 0.1 equal
    // kAxisDeadzone and kButtonThreshold; keep them in step, or a pad found at the start would
    // feel different from one plugged in later.
    c.Set(Instance::ligaDetectaControle, 1);
    c.Set(Instance::pad, 0);
    c.Discard(Fn::gamepad_set_axis_deadzone, 0, 0.5);
    c.Discard(Fn::gamepad_set_button_threshold, 0, 0.1);
}

// The frame of Draw GUI: white, the GUI layer as large as the window at the
// view's scale along the side without bars, and the game picture's rectangle
// on it. False (nothing sized, nothing to draw) while the window has no area,
// as when it is minimised: the layer's aspect would be 0 or infinite.
bool GuiFrame(Code& c)
{
    c.Line(1);
    GR_Draw_SetColour(kDrawWhite);
    c.Line(2);
    int left = 0, top = 0, right = 0, bottom = 0;
    GR_Window_GetAppSurfaceRect(left, top, right, bottom);
    const double windowWidth = c.Call(Fn::window_get_width).Real();
    const double windowHeight = c.Call(Fn::window_get_height).Real();
    if (windowWidth < 1 || windowHeight < 1) return false;
    const double scale = Real(c, Instance::GUIsize);
    c.Line(3);
    // A left edge above 0 means bars at the sides, so the picture fills the window's height and
    // the layer takes the view's height. Otherwise the width is the full side. Example: a 1200 x
    // 600 view in a 1500 x 500 window has a 1000 x 500 picture with left 250, and at scale 1 the
    // layer becomes 1800 x 600.
    if (left > 0) {
        const double ratio = windowWidth / windowHeight;
        const double height = View(c, Builtin::view_hview) * scale;
        c.Discard(Fn::display_set_gui_size, std::trunc(height * ratio), std::trunc(height));
    } else {
        const double ratio = windowHeight / windowWidth;
        const double width = View(c, Builtin::view_wview) * scale;
        c.Discard(Fn::display_set_gui_size, std::trunc(width), std::trunc(width * ratio));
    }
    c.Line(4);
    const double guiWidth = c.Call(Fn::display_get_gui_width).Real();
    const double guiHeight = c.Call(Fn::display_get_gui_height).Real();
    // Window pixels become GUI units in proportion. In the example above, left 250 gives 250 /
    // 1500 * 1800 = 300 and right 1250 gives 1500, so the picture is 1200 units wide, the view's
    // own width.
    c.Line(5).Set(Instance::screenLeft, left / windowWidth * guiWidth);
    c.Set(Instance::screenRight, right / windowWidth * guiWidth);
    c.Set(Instance::screenTop, top / windowHeight * guiHeight);
    c.Set(Instance::screenBottom, bottom / windowHeight * guiHeight);
    return true;
}

void DrawApplicationSurface(Code& c, const Value& width, const Value& height)
{
    c.Discard(Fn::draw_surface_stretched, c.Get(Builtin::application_surface), 0, 0, width, height);
}

}  // namespace

// ---- the level controller ---------------------------------------------------------

void ScreenResize_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResize_Create_0, self, other);
    c.Line(1);
    {
        // The inner block ends the SaveFile's life before the fitting and camera code runs. Coin
        // flags are stored under the room's name as section, and 0 is the default passed for a
        // coin without an entry.
        save::SaveFile file(c);
        const std::string section = c.Call(Fn::room_get_name, c.Get(Builtin::room)).Text();
        for (int i = 0; i < 3; ++i) {
            SetElement(c, Instance::pegouMoeda, i, file.ReadReal(section.c_str(), save::kSpecialCoinKeys[i], 0));
        }
    }
    // The starting state of the level-won picture that DrawLevelEndBanners animates. incremento
    // has to be set before posicaoFimY, which subtracts it.
    c.Line(2).Set(Instance::incremento, 0);
    c.Set(Instance::posicaoFimX, View(c, Builtin::view_wview) / 2);
    c.Set(Instance::posicaoFimY, View(c, Builtin::view_hview) / 2 - Real(c, Instance::incremento));
    c.Set(Instance::alphaFim, 1);
    c.Line(3).Set(Global::controlType, "digitalPad");
    c.Line(4).Set(Global::exibeVirtualKeys, 0);
    // With controles off, Draw GUI takes the banner branch, so no counters appear until other code
    // turns it on.
    c.Line(5).Set(Global::controles, 0);
    // GuiFrame multiplies the view's size by this, so it must be set before the first Draw GUI.
    c.Line(6).Set(Instance::GUIsize, 1);
    c.Line(7);
    TakeBaseSize(c);
    c.Line(8);
    ScrResize(self, other);
    c.Line(9).Discard(Fn::display_set_gui_maximise);
    c.Line(10);
    SetUpPad(c);
    c.Line(12).Set(Global::shader, 0);
    c.Line(13);
    InitSmoothCam(self, other, object::oPlayer);
}

void ScreenResize_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResize_Step_0, self, other);
    SizeWatch(c);
}

void ScreenResize_EndStep(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResize_Step_2, self, other);
    // The camera moves in End Step, after the Step events of all instances, so it follows the
    // hero's position of this step and not of the one before.
    SmoothCam(self, other);
}

void ScreenResize_RoomStart(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResize_Other_4, self, other);
    SmoothCamStart(self, other);
}

void ScreenResize_RoomEnd(CInstance*, CInstance*) { }

void ScreenResize_AsyncSystem(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResize_Other_75, self, other);
    GamepadHotPlug(c);
}

void ScreenResize_DrawGUI(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResize_Draw_64, self, other);
    if (!GuiFrame(c)) return;
    // With the help screen open nothing more is drawn. The counters (input
    // enabled) and the level-end banners (input frozen) follow here.
    c.Line(10);
    if (c.Global(Global::comoJogar).IsTrue()) return;
    c.Line(11);
    if (c.Global(Global::controles).IsTrue()) {
        DrawHudCounters(c);
    } else {
        DrawLevelEndBanners(c);
    }
}

void ScreenResize_PostDraw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResize_Draw_77, self, other);
    const Value width = c.Line(1).Call(Fn::round, c.Get(Instance::cur_width));
    const Value height = c.Call(Fn::round, c.Get(Instance::cur_height));
    c.Line(2);
    DrawApplicationSurface(c, width, height);
}

// ---- the credits controller -------------------------------------------------------

void ScreenResizeCredits_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResizeCredits_Create_0, self, other);
    c.Line(1);
    SetUpPad(c);
    c.Line(3).Set(Global::exibeVirtualKeys, 0);
    c.Line(4).Set(Global::controles, 0);
    c.Line(5);
    // The check prevents a second menu when the room already holds one.
    if (!Instance_Exists(self, other, object::oMenuCreditos)) Command_Create(object::oMenuCreditos, 0, 0);
    c.Line(6).Set(Instance::GUIsize, 1);
    TakeBaseSize(c);
    ScrResize(self, other);
    c.Discard(Fn::display_set_gui_maximise);
    c.Line(7);
    InitSmoothCam(self, other, object::oPlayer);
}

void ScreenResizeCredits_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResizeCredits_Step_0, self, other);
    SizeWatch(c);
    c.Line(2);
    const Value pad = c.Get(Instance::pad);
    const bool back = c.Call(Fn::gamepad_button_check_pressed, pad, kPadFace2).IsTrue() ||
        c.Call(Fn::gamepad_button_check_pressed, pad, kPadSelect).IsTrue() ||
        c.Call(Fn::keyboard_check_pressed, kKeyEscape).IsTrue() ||
        c.Call(Fn::keyboard_check_pressed, kKeyBackspace).IsTrue();
    c.Set(Instance::key_sair, back ? 1 : 0);
    c.Line(3);
    if (c.Get(Instance::key_sair).IsTrue()) {
        // A back key resets mpos to 0 before the menu script runs, so the script finds the same
        // entry number whatever was selected before.
        c.Set(Instance::mpos, 0);
        // The script writes its return value into result, so this starts as undefined and is
        // released afterwards; no arguments are passed, hence the null array.
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        CodeTable()[code::cvl_Script_scr_menu_creditos].script(self, other, result, 0, nullptr);
        RValue_Release(&result);
    }
}

void ScreenResizeCredits_EndStep(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResizeCredits_Step_2, self, other);
    SmoothCam(self, other);
}

void ScreenResizeCredits_RoomStart(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResizeCredits_Other_4, self, other);
    SmoothCamStart(self, other);
}

void ScreenResizeCredits_AsyncSystem(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResizeCredits_Other_75, self, other);
    GamepadHotPlug(c);
}

void ScreenResizeCredits_DrawGUI(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResizeCredits_Draw_64, self, other);
    // The return value does not matter here, as nothing is drawn after the sizing.
    GuiFrame(c);
}

void ScreenResizeCredits_PostDraw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResizeCredits_Draw_77, self, other);
    const Value width = c.Line(1).Call(Fn::round, c.Get(Instance::cur_width));
    const Value height = c.Call(Fn::round, c.Get(Instance::cur_height));
    c.Line(2);
    DrawApplicationSurface(c, width, height);
}

// ---- the controller of the rooms without the hero ---------------------------------

namespace {

// Create, End Step and Room Start all ask this, so that the camera is stepped only in the room
// where Create sets it up; another room that needs a camera has to be added here.
bool OnTheMap(const Code& c) { return c.Get(Builtin::room).Equals(room::room_map1); }

}  // namespace

void ScreenResizeNoControls_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResizeNoControls_Create_0, self, other);
    c.Line(1);
    TakeBaseSize(c);
    c.Line(2);
    ScrResize(self, other);
    c.Line(3);
    if (OnTheMap(c)) InitSmoothCam(self, other, object::oSelecionaFase);
}

void ScreenResizeNoControls_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResizeNoControls_Step_0, self, other);
    SizeWatch(c);
}

void ScreenResizeNoControls_EndStep(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResizeNoControls_Step_2, self, other);
    if (OnTheMap(c.Line(1))) SmoothCam(self, other);
}

void ScreenResizeNoControls_RoomStart(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResizeNoControls_Other_4, self, other);
    if (OnTheMap(c.Line(1))) SmoothCamStart(self, other);
}

void ScreenResizeNoControls_PostDraw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oScreenResizeNoControls_Draw_77, self, other);
    c.Line(1);
    // The size goes to the draw unrounded, unlike in the two controllers above.
    DrawApplicationSurface(c, c.Get(Instance::cur_width), c.Get(Instance::cur_height));
}

// ---- oControl ---------------------------------------------------------------------

void Control_Create(CInstance*, CInstance*) { }
void Control_Step(CInstance*, CInstance*) { }
void Control_DrawGUI(CInstance*, CInstance*) { }

}  // namespace game

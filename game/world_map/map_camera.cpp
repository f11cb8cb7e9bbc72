/*
 * Turns pad, keyboard and mouse input on the map into actions: go back to the title, open the
 * inventory or let go of the view. Camera_Step first has ReadInputs store the pad and keyboard
 * results in key_* variables, then tests them in turn, so several actions can run in one step.
 * PanByHand detaches the view from the cursor, and Navigate in the level select notices that and
 * arranges its return.
 */
#include "game/world_map/map_camera.h"

#include "game/inventory/map_hero_button.h"
#include "game/menu_scripts/menu_common.h"
#include "game/progress/fader.h"
#include "game/startup/gamepad_hotplug.h"
#include "game/link/gml_constants.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;

constexpr double kGpShoulderL = 32773, kGpShoulderLB = 32775, kGpShoulderR = 32774, kGpShoulderRB = 32776, kGpAxisRH = 32787, kGpFace4 = 32772, kKeyI = 73;

// True only in the step the button goes down. PadHeld stays true while it is down, so panning
// repeats and the other actions do not.
bool PadPressed(Code& c, double button)
{
    return c.Call(Fn::gamepad_button_check_pressed, c.Get(Instance::pad), button).IsTrue();
}
bool PadHeld(Code& c, double button) { return c.Call(Fn::gamepad_button_check, c.Get(Instance::pad), button).IsTrue(); }
double RightStick(Code& c) { return c.Call(Fn::gamepad_axis_value, c.Get(Instance::pad), kGpAxisRH).Real(); }
bool KeyPressed(Code& c, double key) { return c.Call(Fn::keyboard_check_pressed, key).IsTrue(); }

// Each action's inputs in their order; the first that holds decides.
void ReadInputs(Code& c)
{
    const bool back =
        PadPressed(c, kGpFace2) || PadPressed(c, kGpSelect) || KeyPressed(c, kVkEscape) || KeyPressed(c, kVkBackspace);
    // The stick has no threshold here beyond kEpsilon. Left and right are read independently, so
    // both can be set at once, as with a shoulder button held on each side.
    const bool left = PadHeld(c, kGpShoulderL) || PadHeld(c, kGpShoulderLB) || RightStick(c) < -kEpsilon;
    const bool right = PadHeld(c, kGpShoulderR) || PadHeld(c, kGpShoulderRB) || RightStick(c) > kEpsilon;
    const bool inventory = KeyPressed(c, kKeyI) || PadPressed(c, kGpFace4);
    c.Set(Instance::key_sair, back ? 1 : 0);
    c.Set(Instance::key_caminhaEsquerda, left ? 1 : 0);
    c.Set(Instance::key_caminhaDireita, right ? 1 : 0);
    c.Set(Instance::key_inventory, inventory ? 1 : 0);
}

// The view stops following the cursor until the selection next moves.
void PanByHand(Code& c)
{
    // Cleared even when there is no screen object, because Navigate tests it. No view coordinate
    // is changed here.
    c.Set(Builtin::view_object, kNoone, 0);
    if (!Instance_Exists(c.Self(), c.Other(), object::oScreenResizeNoControls)) return;
    SetOn(Instance_FindNth(c.Self(), c.Other(), object::oScreenResizeNoControls, 0), Instance::camFollow, 0);
}

void OpenInventory(Code& c)
{
    OpenInventoryFromMap(c, Instance_FindNth(c.Self(), c.Other(), object::oEnterInventory, 0));
}

// The cursor rests on its position. The level select, which steps before this
// object, spends liberaNavegacao in every step, so the cursor's own glide
// state tells it; without a cursor the permission does.
bool CursorAtRest(Code& c)
{
    CInstance* cursor = Instance_Exists(c.Self(), c.Other(), object::oSelecionaFase)
        ? Instance_FindNth(c.Self(), c.Other(), object::oSelecionaFase, 0)
        : nullptr;
    if (cursor == nullptr) return c.Global(Global::liberaNavegacao).Equals(1);
    // Both axes must have arrived: with origemX at 400 and destinoX at 464 the cursor is still
    // gliding.
    auto same = [&](Instance a, Instance b) { return GetOn(cursor, a).Equals(GetOn(cursor, b).Real()); };
    return same(Instance::origemX, Instance::destinoX) && same(Instance::origemY, Instance::destinoY);
}

}  // namespace

void Camera_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oCamera_Create_0, self, other);
    c.Line(1);
    if (!Instance_Exists(self, other, object::oMenuFases)) Command_Create(object::oMenuFases, 0, 0);
    c.Line(2);
    GamepadSetUp(c);
    c.Line(5).Set(Instance::mEntrouInventarioPersonagem, 0);
}

void Camera_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oCamera_Step_0, self, other);
    c.Line(1);
    ReadInputs(c);
    c.Line(2);
    // No return follows, so the inventory and panning tests still run in the step that asks for
    // the title.
    if (c.Get(Instance::key_sair).IsTrue()) {
        c.Set(Global::roomAnterior, c.Call(Fn::room_get_name, c.Get(Builtin::room)));
        RequestRoomChange(c, room::room_title);
        c.Set(Global::options, 0);
        c.Set(Global::comoJogar, 0);
        c.Set(Global::paused, 1);
    }
    c.Line(3);
    // A press while the cursor glides is dropped, not remembered. The existence test has to stay,
    // since OpenInventory looks up the first oEnterInventory without one.
    if (c.Get(Instance::key_inventory).IsTrue() && CursorAtRest(c) &&
        Instance_Exists(self, other, object::oEnterInventory))
        OpenInventory(c);
    c.Line(4);
    // The level select steps first, so a held button overrides a camFollow that FollowAgain
    // restored in the same step.
    if (c.Call(Fn::mouse_check_button, kMbLeft).IsTrue()) PanByHand(c);
    c.Line(5);
    if (c.Get(Instance::key_caminhaEsquerda).IsTrue()) PanByHand(c);
    c.Line(6);
    if (c.Get(Instance::key_caminhaDireita).IsTrue()) PanByHand(c);
}

// Camera_Step polls the left button itself, so this event has nothing to do.
void Camera_GlobalLeftHeld(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oCamera_Mouse_50, self, other);
}

void Camera_GlobalLeftReleased(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oCamera_Mouse_56, self, other);
}

void Camera_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oCamera_Other_75, self, other);
    GamepadHotPlug(c);
}

void Camera_DrawGUI(CInstance* self, CInstance* other) { Code c(code::cvl_Object_oCamera_Draw_64, self, other); }

}  // namespace game

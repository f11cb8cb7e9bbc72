/*
 * Reads input, moves the cursor and draws for menus, working on the variables of the instance
 * behind the Code it is given. SetUp gives the cursor and latches their first values, and MakeHits
 * has to store the hit ids before the other hit functions and PointerSelection use them. In a
 * step, StickLatches turns the stick into one-step pulses, the step functions merge these with
 * keys and d-pad, and MoveCursor or ToggleCursor applies the result to mpos. Drawing then places
 * the highlight from the same mpos.
 */
#include "game/menus/menu_machine.h"

#include <algorithm>
#include <cmath>

#include "game/startup/gamepad_hotplug.h"
#include "game/link/gml_constants.h"
#include "runner/asset/sprite.h"
#include "runner/draw/sprite_draw.h"
#include "runner/draw/text_layout.h"
#include "runner/graphics/draw_state.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"
#include "runner/object/variable_access.h"
#include "runner/script/variable_registry.h"

namespace game::menu {

namespace {


// One stick direction: move is the pulse that Pushed reads, held remembers that the stick has not
// come back yet, and sign selects the half of the axis.
struct Latch {
    Instance move;
    Instance held;
    double axis;
    int sign;
};

const Latch kLatches[] = {
    {Instance::moveAnalogicoEsquerda, Instance::apertaAnalogicoEsquerda, kGpAxisLH, -1},
    {Instance::moveAnalogicoDireita, Instance::apertaAnalogicoDireita, kGpAxisLH, 1},
    {Instance::moveAnalogicoCima, Instance::apertaAnalogicoCima, kGpAxisLV, -1},
    {Instance::moveAnalogicoBaixo, Instance::apertaAnalogicoBaixo, kGpAxisLV, 1},
};

// The sources of one direction: arrow key, letter, d-pad button, move latch.
struct Direction {
    double key;
    double letter;
    double button;
    Instance latch;
};
constexpr Direction kUp{kVkUp, kKeyW, kGpPadU, Instance::moveAnalogicoCima};
constexpr Direction kDown{kVkDown, kKeyS, kGpPadD, Instance::moveAnalogicoBaixo};
constexpr Direction kLeft{kVkLeft, kKeyA, kGpPadL, Instance::moveAnalogicoEsquerda};
constexpr Direction kRight{kVkRight, kKeyD, kGpPadR, Instance::moveAnalogicoDireita};

int VariableId(Instance variable) { return VARIABLE_ID_BASE + static_cast<int>(variable); }

double Pressed(Code& c, double key) { return c.Call(Fn::keyboard_check_pressed, key).Real(); }
double PadPressed(Code& c, double button)
{
    return c.Call(Fn::gamepad_button_check_pressed, c.Get(Instance::pad), button).Real();
}

// Every source of the direction counted once: 1 when any of them fired.
int Pushed(Code& c, const Direction& d)
{
    const double most =
        std::max({Pressed(c, d.key), Pressed(c, d.letter), PadPressed(c, d.button), c.Get(d.latch).Real()});
    return most > 0.5 ? 1 : 0;
}

}  // namespace

Value GetAt(const Code& c, Instance variable, int index)
{
    Value value;
    Variable_GetValue(c.Self(), VariableId(variable), index, &value.Raw());
    return value;
}

void SetAt(Code& c, Instance variable, int index, const Value& value)
{
    Variable_SetValue(c.Self(), VariableId(variable), index, const_cast<RValue*>(&value.Raw()));
}

bool FlagSet(const Code& c, Global flag) { return c.Global(flag).IsTrue(); }

int EntryCount(Code& c) { return static_cast<int>(c.Call(Fn::array_length_1d, c.Get(Instance::menu)).Real()); }

void SetUp(Code& c, double space)
{
    c.Set(Instance::space, space);
    c.Set(Instance::mpos, 0);
    GamepadSetUp(c);
    for (const Latch& latch : kLatches) {
        c.Set(latch.move, 0);
        c.Set(latch.held, 0);
    }
}

void FadeSetUp(Code& c)
{
    c.Set(Instance::nivelAlpha, 0);
    c.Set(Instance::aumentaAlpha, 0.05);
    c.Set(Instance::maximoAlpha, 0.8);
    c.Set(Instance::atualAlpha, c.Get(Instance::nivelAlpha));
}

void MakeHits(Code& c, int count, const CornerOf& corner, const std::function<int(int)>& object)
{
    for (int k = 0; k < count; ++k) {
        const Corner at = corner(k);
        CInstance* hit = Command_Create(object(k), static_cast<float>(at.x), static_cast<float>(at.y));
        // The id goes in at the entry's own index, which is how PointerSelection gets from a hit
        // back to entry k; a failed creation stores -1.
        SetAt(c, Instance::botao, k, hit != nullptr ? hit->m_id : -1);
    }
}

void ActivateHits(Code& c, int count)
{
    for (int k = 0; k < count; ++k) c.Discard(Fn::instance_activate_object, GetAt(c, Instance::botao, k));
}

void DeactivateHits(Code& c, int count)
{
    for (int k = 0; k < count; ++k) c.Discard(Fn::instance_deactivate_object, GetAt(c, Instance::botao, k));
}

void DestroyHits(Code& c, int count)
{
    for (int k = 0; k < count; ++k) {
        const Value hit = GetAt(c, Instance::botao, k);
        // A slot that holds no number is skipped. The ids stay in botao afterwards, so the caller
        // has to note that the hits are gone, as the options menu does with criouBotoes.
        if (hit.IsNumber()) Instance_DestroyTarget(c.Self(), c.Other(), static_cast<int32_t>(hit.Real()), true);
    }
}

void StickLatches(Code& c)
{
    for (const Latch& latch : kLatches) {
        const double value = c.Call(Fn::gamepad_axis_value, c.Get(Instance::pad), latch.axis).Real();
        const bool pushed = latch.sign < 0 ? value < -kEpsilon : value > kEpsilon;
        if (pushed) {
            // Only the step in which the push begins gives a pulse: a stick held for three steps
            // yields move 1, 0, 0, and held must fall back to 0 before the next push counts.
            if (!c.Get(latch.held).IsTrue()) {
                c.Set(latch.move, 1);
                c.Set(latch.held, 1);
            } else {
                c.Set(latch.move, 0);
            }
        } else {
            c.Set(latch.move, 0);
            c.Set(latch.held, 0);
        }
    }
}

// Opposite directions pressed in the same step cancel out, 1 - 1 = 0, and the cursor stays.
int VerticalStep(Code& c) { return Pushed(c, kDown) - Pushed(c, kUp); }

int HorizontalStep(Code& c) { return Pushed(c, kRight) - Pushed(c, kLeft); }

// Called after a cursor move, since a pointer left lying on an entry would pull mpos back in the
// hover pass of PointerSelection.
void ParkPointer(Code& c)
{
    c.Discard(Fn::window_mouse_set, c.Get(Builtin::view_wport, 0), c.Get(Builtin::view_hport, 0));
}

void MoveCursor(Code& c, int step, int count)
{
    if (step == 0) return;
    double mpos = Real(c, Instance::mpos) + step;
    // Wrapping goes to the far end: with 7 entries, up from 0 gives -1 and becomes 6, down from 6
    // gives 7 and becomes 0. kEpsilon keeps a rounding error in mpos from counting as an overrun.
    if (mpos < -kEpsilon) mpos = count - 1;
    if (mpos > count - 1 + kEpsilon) mpos = 0;
    c.Set(Instance::mpos, mpos);
}

void ToggleCursor(Code& c, int step)
{
    if (step == 0) return;
    const Value mpos = c.Get(Instance::mpos);
    if (mpos.Equals(0))
        c.Set(Instance::mpos, 1);
    else if (mpos.Equals(1))
        c.Set(Instance::mpos, 0);
}

bool AcceptPressed(Code& c)
{
    const double accept =
        std::max({Pressed(c, kVkEnter), Pressed(c, kVkSpace), PadPressed(c, kGpFace1), PadPressed(c, kGpStart)});
    return std::fabs(accept - 1) <= kEpsilon;
}

bool BackReleased(Code& c)
{
    const Value pad = c.Get(Instance::pad);
    return c.Call(Fn::gamepad_button_check_released, pad, kGpSelect).IsTrue() ||
        c.Call(Fn::gamepad_button_check_released, pad, kGpFace2).IsTrue() ||
        c.Call(Fn::keyboard_check_released, kVkEscape).IsTrue() ||
        c.Call(Fn::keyboard_check_released, kVkBackspace).IsTrue();
}

bool LeftReleased(Code& c) { return c.Call(Fn::mouse_check_button_released, kMbLeft).IsTrue(); }

void PointerSelection(Code& c, int count, bool clicked, const std::function<void()>& action)
{
    auto under = [&](int k) {
        const float x = static_cast<float>(c.Get(Builtin::mouse_x).Real());
        const float y = static_cast<float>(c.Get(Builtin::mouse_y).Real());
        return Instance_PositionMeeting(c.Self(), c.Other(), x, y,
                                        static_cast<int32_t>(GetAt(c, Instance::botao, k).Real()));
    };
    if (clicked) {
        for (int k = 0; k < count; ++k) {
            if (!under(k)) continue;
            // mpos is set before the action runs, so the action finds the clicked entry selected.
            // The loop does not stop at a hit: where hit areas overlap, the action runs for each.
            c.Set(Instance::mpos, k);
            action();
        }
    }
    // Runs without a click too; of overlapping entries the highest index wins.
    for (int k = 0; k < count; ++k) {
        if (under(k)) c.Set(Instance::mpos, k);
    }
}

void FadeStep(Code& c, bool release)
{
    const double now = Real(c, Instance::atualAlpha);
    const double most = Real(c, Instance::maximoAlpha);
    // Going from 0 to 0.8 by 0.05 takes 16 calls; the next one lands in the else branch, which
    // pins the level to the exact maximum and can release the menu. kEpsilon absorbs the rounding
    // of the repeated additions.
    if (now < most - kEpsilon) {
        c.Set(Instance::atualAlpha, now + Real(c, Instance::aumentaAlpha));
    } else {
        c.Set(Instance::atualAlpha, most);
        if (release) c.Set(Instance::liberaMenu, 1);
    }
}

void FadeRest(Code& c) { c.Set(Instance::atualAlpha, c.Get(Instance::nivelAlpha)); }

void DrawSprite(int sprite, int frame, double x, double y)
{
    SpriteDrawSimple(Sprite_Data(sprite), frame, static_cast<float>(x), static_cast<float>(y));
}

void DrawEntries(Code& c, int count, const CornerOf& corner, const std::function<int(int)>& highlight,
                 const std::function<int(int)>& frame)
{
    // mpos is not checked against count, so it must already name an entry.
    const int selected = static_cast<int>(Real(c, Instance::mpos));
    const Corner at = corner(selected);
    DrawSprite(highlight(selected), 0, at.x, at.y);
    for (int k = 0; k < count; ++k) {
        const Corner entry = corner(k);
        DrawSprite(static_cast<int>(GetAt(c, Instance::menu, k).Real()), frame(k), entry.x, entry.y);
    }
}

void DrawShadowedText(Code& c, double x, double y, double shadowX, double shadowY, const Value& text, double colour)
{
    // Nothing is restored afterwards: the font, alignment and last colour also stay set for
    // whatever is drawn next.
    GR_Text_SetFont(game_assets::font::fSmall);
    GR_Text_SetVAlign(0);
    GR_Text_SetHAlign(1);
    GR_Draw_SetAlpha(0.3f);
    GR_Draw_SetColour(0);
    c.Discard(Fn::draw_text, shadowX, shadowY, text);
    GR_Draw_SetAlpha(1.0f);
    GR_Draw_SetColour(static_cast<uint32_t>(colour));
    c.Discard(Fn::draw_text, x, y, text);
}

}  // namespace game::menu

/*
 * Shared steps of the story screens, acting on the instance that runs the given Code. ShowPage
 * clears the old boxes and opens one through ScrText. PageMachineLead leaves the confirm result in
 * key_inicio, so a screen reads that variable after the call. No state is kept here; it lives in
 * instance variables and built-ins.
 */
#include "game/startup/story_pages.h"

#include "game/startup/text_box.h"
#include "game/link/gml_constants.h"
#include "gamedata/texts/english.h"
#include "gamedata/texts/portuguese.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/variable_access.h"
#include "runner/script/variable_registry.h"

namespace game {

namespace {


}  // namespace

bool ConfirmPressed(Code& c)
{
    const Value pad = c.Get(Instance::pad);
    return c.Call(Fn::keyboard_check_pressed, kVkSpace).IsTrue() ||
        c.Call(Fn::gamepad_button_check_pressed, pad, kGpFace1).IsTrue() ||
        c.Call(Fn::gamepad_button_check_pressed, pad, kGpStart).IsTrue() ||
        c.Call(Fn::keyboard_check_pressed, kVkEnter).IsTrue();
}

Value GetElement(const Code& c, Instance variable, int index)
{
    // The runner's outcome is not checked: if nothing is written, the caller gets a default Value.
    Value value;
    Variable_GetValue(c.Self(), VARIABLE_ID_BASE + static_cast<int>(variable), index, &value.Raw());
    return value;
}

void SetElement(Code& c, Instance variable, int index, const Value& value)
{
    Variable_SetValue(c.Self(), VARIABLE_ID_BASE + static_cast<int>(variable), index,
                      const_cast<RValue*>(&value.Raw()));
}

// The result points at a shared constant, so the caller tests it for null but does not free it.
const game_texts::GameTexts* TextsFor(const Value& idioma)
{
    if (idioma.Is("ingles")) return &game_texts::kEnglish;
    if (idioma.Is("portugues")) return &game_texts::kPortuguese;
    return nullptr;
}

void DestroyTextBoxes(Code& c)
{
    if (Instance_Exists(c.Self(), c.Other(), game_assets::object::oWriteText))
        Instance_DestroyTarget(c.Self(), c.Other(), game_assets::object::oWriteText, true);
}

void ShowPage(Code& c, const Value& text, double speed, double factor)
{
    // Must come first, since destroying by object afterwards would take the new box too. In a 1920
    // by 1080 view the default factor puts the box at (960, 756).
    DestroyTextBoxes(c);
    ScrText(c, text, speed, View(c, Builtin::view_wview) / 2, View(c, Builtin::view_hview) * factor);
}

void PageMachineLead(Code& c)
{
    c.Line(1).Set(Builtin::background_x, c.Get(Builtin::background_x, 0).Real() - 1, 0);
    c.Set(Builtin::background_y, c.Get(Builtin::background_y, 0).Real() - 1, 0);
    c.Line(2).Set(Builtin::x, View(c, Builtin::view_wview) / 2);
    c.Set(Builtin::y, View(c, Builtin::view_hview) / 2.8);
    c.Line(3).Set(Instance::key_inicio, ConfirmPressed(c) ? 1 : 0);
}

}  // namespace game

/*
 * Keeps a close icon on screen as a one-entry menu, drawn with the shared menu helpers. Create
 * fills the arrays and mpos that the other events read, so it has to run before them. Step only
 * moves mpos when a key stored in keyMenu is pressed, and Draw follows mpos with the highlight
 * before putting the icon on top.
 */
#include "game/menus/credits_button.h"

#include "game/link/game_code.h"
#include "game/menus/menu_machine.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "game/link/gml_constants.h"

namespace game {

namespace {

namespace sprite = game_assets::sprite;


// The x comes from the view's width alone, while y starts 10 below the view's top; with space 60,
// entry 0 is at +10 and an entry 1 would be at +70.
menu::Corner CreditsEntryCorner(const Code& c, int k)
{
    return {c.Get(Builtin::view_wview, 0).Real() - 80,
            c.Get(Builtin::view_yview, 0).Real() + 10 + k * c.Get(Instance::space).Real()};
}

}  // namespace

void MenuCreditos_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuCreditos_Create_0, self, other);
    {
        c.Line(1);
        save::SaveFile file(c);
        c.Set(Global::idioma, file.ReadString(save::key::idioma));
    }
    c.Line(2);
    menu::SetAt(c, Instance::menu, 0, sprite::sBotaoFecha);
    // The key's rectangle starts where CreditsEntryCorner puts entry 0, with both offsets repeated
    // here; a change to one must be made in the other.
    c.Line(3).Set(Instance::key_fecha,
                  c.Call(Fn::virtual_key_add, c.Get(Builtin::view_wview, 0).Real() - 80,
                         c.Get(Builtin::view_yview, 0).Real() + 10, 70, 70, kVkBackspace));
    menu::SetAt(c, Instance::keyMenu, 0, c.Get(Instance::key_fecha));
    c.Line(4).Set(Instance::space, 60);
    c.Set(Instance::mpos, 0);
    c.Line(5);
    GamepadSetUp(c);
}

void MenuCreditos_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuCreditos_Step_0, self, other);
    const int count = menu::EntryCount(c);
    for (int k = 0; k < count; ++k) {
        if (c.Call(Fn::keyboard_check_pressed, menu::GetAt(c, Instance::keyMenu, k)).IsTrue()) c.Set(Instance::mpos, k);
    }
}

void MenuCreditos_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuCreditos_Other_75, self, other);
    GamepadHotPlug(c);
}

void MenuCreditos_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuCreditos_Draw_0, self, other);
    c.Line(1);
    const menu::Corner at = CreditsEntryCorner(c, static_cast<int>(c.Get(Instance::mpos).Real()));
    menu::DrawSprite(sprite::sSelecionaConfirmacao, 0, at.x, at.y);
    c.Line(2);
    const Value idioma = c.Global(Global::idioma);
    // The highlight is already drawn here, so an unknown language hides only the icon.
    if (!idioma.Is("ingles") && !idioma.Is("portugues")) return;
    const int count = menu::EntryCount(c);
    for (int k = 0; k < count; ++k) {
        const menu::Corner entry = CreditsEntryCorner(c, k);
        menu::DrawSprite(static_cast<int>(menu::GetAt(c, Instance::menu, k).Real()), 0, entry.x, entry.y);
    }
}

}  // namespace game

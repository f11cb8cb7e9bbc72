#include "game/menus/language_menu.h"

#include "game/link/game_code.h"
#include "game/menu_scripts/language_choice.h"
#include "game/menus/menu_machine.h"
#include "game/startup/gamepad_hotplug.h"
#include "runner/asset/sprite.h"
#include "runner/draw/sprite_draw.h"
#include "runner/object/instance.h"
#include "runner/object/run_commands.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace sprite = game_assets::sprite;

constexpr int kEntries = 2;

// The top-left corner of entry k, in room (and view 0) coordinates.
double EntryX(const Code& c, double k)
{
    return c.Get(Builtin::view_wview, 0).Real() / 2 - 150 + k * c.Get(Instance::space).Real();
}
double EntryY(const Code& c) { return c.Get(Builtin::view_hview, 0).Real() / 3; }

void Choose(Code& c)
{
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    Script_scr_menu_idioma(c.Self(), c.Other(), result, 0, nullptr);
    RValue_Release(&result);
}

}  // namespace

void MenuIdioma_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuIdioma_Create_0, self, other);
    c.Line(1).Set(Instance::criouBotoes, 0);
    menu::SetAt(c, Instance::menu, 0, sprite::sBotaoIngles);
    menu::SetAt(c, Instance::menu, 1, sprite::sBotaoPortugues);
    c.Line(2);
    menu::SetUp(c, 150);
}

void MenuIdioma_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuIdioma_Step_0, self, other);
    c.Line(1).Set(Builtin::background_x, c.Get(Builtin::background_x, 0).Real() - 1, 0);
    c.Set(Builtin::background_y, c.Get(Builtin::background_y, 0).Real() - 1, 0);
    c.Line(2);
    if (!c.Get(Instance::criouBotoes).IsTrue()) {
        for (int k = 0; k < kEntries; ++k) {
            CInstance* hit =
                Command_Create(object::oHitIdioma, static_cast<float>(EntryX(c, k)), static_cast<float>(EntryY(c)));
            menu::SetAt(c, Instance::botao, k, hit != nullptr ? hit->m_id : -4);
        }
        c.Set(Instance::criouBotoes, 1);
    } else {
        for (int k = 0; k < kEntries; ++k) c.Discard(Fn::instance_activate_object, menu::GetAt(c, Instance::botao, k));
    }
    c.Line(3);
    menu::StickLatches(c);
    c.Line(4);
    const int step = menu::HorizontalStep(c);
    c.Line(5);
    if (step != 0) menu::ParkPointer(c);
    c.Line(6);
    menu::MoveCursor(c, step, kEntries);
    c.Line(7);
    if (menu::AcceptPressed(c)) Choose(c);
    c.Line(9);
    const bool released = c.Call(Fn::mouse_check_button_released, 1).IsTrue();
    menu::PointerSelection(c, kEntries, released, [&c] { Choose(c); });
}

void MenuIdioma_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuIdioma_Other_75, self, other);
    GamepadHotPlug(c);
}

void MenuIdioma_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuIdioma_Draw_0, self, other);
    c.Line(1);
    const double selected = c.Get(Instance::mpos).Real();
    SpriteDrawSimple(Sprite_Data(sprite::sSelecionaIdioma), 0, static_cast<float>(EntryX(c, selected)),
                     static_cast<float>(EntryY(c)));
    c.Line(2);
    const int count = static_cast<int>(c.Call(Fn::array_length_1d, c.Get(Instance::menu)).Real());
    for (int k = 0; k < count; ++k) {
        const int button = static_cast<int>(menu::GetAt(c, Instance::menu, k).Real());
        SpriteDrawSimple(Sprite_Data(button), 0, static_cast<float>(EntryX(c, k)), static_cast<float>(EntryY(c)));
    }
}

}  // namespace game

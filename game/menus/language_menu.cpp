/*
 * Runs a two-button row whose event bodies live in row_menu, with the MenuIdioma events as thin
 * callers that supply the sprites and the script to run. Create has to come first, because Step
 * relies on criouBotoes, the entries and the stick latches it sets. Within MenuIdioma_Step, keys
 * and gamepad act before the pointer, so a pointer lying on an entry has the last word on mpos.
 */
#include "game/menus/language_menu.h"

#include "game/menu_scripts/language_choice.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menus/menu_machine.h"
#include "game/startup/gamepad_hotplug.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace sprite = game_assets::sprite;

// The top-left corner of entry k, in room (and view 0) coordinates.
menu::Corner LanguageEntryCorner(const Code& c, int k)
{
    // No view position is added: in a view 900 wide and 600 high with space 150, entry 0 is at
    // (300, 200) and entry 1 at (450, 200).
    return {c.Get(Builtin::view_wview, 0).Real() / 2 - 150 + k * c.Get(Instance::space).Real(),
            c.Get(Builtin::view_hview, 0).Real() / 3};
}

}  // namespace

namespace row_menu {

void Create(Code& c, int first, int second)
{
    c.Line(1).Set(Instance::criouBotoes, 0);
    menu::SetAt(c, Instance::menu, 0, first);
    menu::SetAt(c, Instance::menu, 1, second);
    c.Line(2);
    menu::SetUp(c, 150);
}

void StepBeforePointer(Code& c, const std::function<void()>& action)
{
    c.Line(1).Set(Builtin::background_x, c.Get(Builtin::background_x, 0).Real() - 1, 0);
    c.Set(Builtin::background_y, c.Get(Builtin::background_y, 0).Real() - 1, 0);
    c.Line(2);
    // Later steps reuse the ids kept in botao; making the hits again would overwrite those ids and
    // leave the earlier instances with nothing to reach them by.
    if (!c.Get(Instance::criouBotoes).IsTrue()) {
        menu::MakeHits(
            c, kEntries, [&c](int k) { return LanguageEntryCorner(c, k); }, [](int) { return object::oHitIdioma; });
        c.Set(Instance::criouBotoes, 1);
    } else {
        menu::ActivateHits(c, kEntries);
    }
    c.Line(3);
    // Has to precede HorizontalStep, which reads the move latches written here.
    menu::StickLatches(c);
    c.Line(4);
    const int step = menu::HorizontalStep(c);
    c.Line(5);
    if (step != 0) menu::ParkPointer(c);
    c.Line(6);
    menu::MoveCursor(c, step, kEntries);
    c.Line(7);
    if (menu::AcceptPressed(c)) action();
}

void Draw(Code& c)
{
    c.Line(1);
    menu::DrawEntries(
        c, menu::EntryCount(c), [&c](int k) { return LanguageEntryCorner(c, k); }, [](int) { return sprite::sSelecionaIdioma; },
        [](int) { return 0; });
}

}  // namespace row_menu

void MenuIdioma_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuIdioma_Create_0, self, other);
    row_menu::Create(c, sprite::sBotaoIngles, sprite::sBotaoPortugues);
}

void MenuIdioma_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuIdioma_Step_0, self, other);
    auto choose = [&c] { RunScript(Script_scr_menu_idioma, c); };
    row_menu::StepBeforePointer(c, choose);
    c.Line(9);
    menu::PointerSelection(c, row_menu::kEntries, menu::LeftReleased(c), choose);
}

void MenuIdioma_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuIdioma_Other_75, self, other);
    GamepadHotPlug(c);
}

void MenuIdioma_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuIdioma_Draw_0, self, other);
    row_menu::Draw(c);
}

}  // namespace game

/*
 * Drives the title column from globals: passaTela decides whether it runs at all, Frozen whether
 * it reads input or draws. Create reads idioma and continuando from the save before it runs the
 * entries script, and Step runs that script again when idioma no longer matches idiomaAuxiliar.
 * TitleEntryCorner places both the hit instances and the buttons, while mpos carries the selection
 * from Step to DrawGUI.
 */
#include "game/menus/title_menu.h"

#include "game/link/game_code.h"
#include "game/menu_scripts/menu_actions.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menu_scripts/menu_entries.h"
#include "game/menus/menu_machine.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "runner/object/instance_operations.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace sprite = game_assets::sprite;

// Measured on view 0 with the column starting 10 pixels below the middle. For a view 640 by 480 at
// y 0 and space 60, x is 210 and entries 0, 1 and 2 stand at y 250, 310 and 370.
menu::Corner TitleEntryCorner(const Code& c, int k)
{
    const double x = c.Get(Builtin::view_wview, 0).Real() / 2 - 110;
    const double y = (c.Get(Builtin::view_hview, 0).Real() - c.Get(Builtin::view_yview, 0).Real()) / 2 + 10 +
        k * c.Get(Instance::space).Real();
    return {x, y};
}

// One set flag is enough to freeze the menu, so a further dialog that should block it needs its
// own flag in this test.
bool Frozen(const Code& c)
{
    return menu::FlagSet(c, Global::options) || menu::FlagSet(c, Global::confirmaSaida) ||
        menu::FlagSet(c, Global::confirmaRecomeco);
}

bool HitsExist(const Code& c) { return Instance_Exists(c.Self(), c.Other(), object::oHitMenuPrincipal); }

}  // namespace

void MenuPrincipal_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuPrincipal_Create_0, self, other);
    {
        c.Line(1);
        save::SaveFile file(c);
        c.Set(Global::idioma, file.ReadString(save::key::idioma));
        c.Set(Instance::continuando, file.ReadReal(save::kLevels, save::LevelKey(2).c_str(), 0));
    }
    // Records the language the entries are built for; Step compares against it.
    c.Line(5).Set(Instance::idiomaAuxiliar, c.Global(Global::idioma));
    c.Line(6).Set(Global::confirmaSaida, 0);
    c.Set(Global::confirmaRecomeco, 0);
    c.Line(7);
    RunScript(Script_scr_menu_principal_entradas, c);
    c.Line(8);
    menu::SetUp(c, 60);
}

void MenuPrincipal_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuPrincipal_Step_0, self, other);
    const int count = menu::EntryCount(c);
    c.Line(1);
    if (!menu::FlagSet(c, Global::passaTela)) {
        // Leaving the title screen deactivates the hit instances instead of destroying them. The
        // early return also puts off a language refill until passaTela is set again.
        if (HitsExist(c)) menu::DeactivateHits(c, count);
        return;
    }
    c.Line(2);
    const Value idioma = c.Global(Global::idioma);
    const Value shown = c.Get(Instance::idiomaAuxiliar);
    // Kind is compared as well as text, so a number and a string that print alike still count as a
    // change.
    if (idioma.Text() != shown.Text() || idioma.Kind() != shown.Kind()) {
        RunScript(Script_scr_menu_principal_entradas, c);
        c.Set(Instance::idiomaAuxiliar, idioma);
    }
    c.Line(3);
    if (HitsExist(c))
        menu::ActivateHits(c, count);
    else
        menu::MakeHits(
            c, count, [&c](int k) { return TitleEntryCorner(c, k); }, [](int) { return object::oHitMenuPrincipal; });
    c.Line(4);
    // Hit upkeep and the stick latches run before the Frozen test, so both go on while another
    // menu is open; only the cursor, accept and pointer code below it stops.
    menu::StickLatches(c);
    c.Line(5);
    if (Frozen(c)) return;
    c.Line(6);
    const int step = menu::VerticalStep(c);
    c.Line(7);
    if (step != 0) menu::ParkPointer(c);
    c.Line(8);
    menu::MoveCursor(c, step, count);
    c.Line(9);
    if (menu::AcceptPressed(c)) RunScript(Script_scr_menu_principal, c);
    c.Line(10);
    // The pointer acts when the left button is released, whereas accept above acts on the press.
    menu::PointerSelection(c, count, menu::LeftReleased(c), [&c] { RunScript(Script_scr_menu_principal, c); });
}

void MenuPrincipal_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuPrincipal_Other_75, self, other);
    GamepadHotPlug(c);
}

void MenuPrincipal_DrawGUI(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuPrincipal_Draw_64, self, other);
    if (!menu::FlagSet(c, Global::passaTela) || Frozen(c)) return;
    c.Line(1);
    const menu::Corner at = TitleEntryCorner(c, 0);
    // The cursor is offset from entry 0 by mpos times space: mpos 2 with space 60 puts it 120
    // pixels lower. mpos is not truncated here.
    menu::DrawSprite(sprite::sSelecionaMenuPrincipal, 0, at.x,
                     at.y + c.Get(Instance::mpos).Real() * c.Get(Instance::space).Real());
    c.Line(2);
    const Value idioma = c.Global(Global::idioma);
    // With any other language value the cursor alone is drawn.
    if (!idioma.Is("ingles") && !idioma.Is("portugues")) return;
    const int count = menu::EntryCount(c);
    for (int k = 0; k < count; ++k) {
        const menu::Corner entry = TitleEntryCorner(c, k);
        menu::DrawSprite(static_cast<int>(menu::GetAt(c, Instance::menu, k).Real()), 0, entry.x, entry.y);
    }
}

}  // namespace game

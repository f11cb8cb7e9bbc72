/*
 * Runs an overlay with a single button on top of the shared overlay code. Create sets up the fade,
 * the sound flags, the entry and its virtual key, and leaves liberaMenu at 0. Step does nothing
 * with the button until liberaMenu is set, then keeps its hit instance and runs the shared
 * machine. DrawGUI advances the fade and paints the box, highlight and button in that order.
 */
#include "game/overlays/game_over.h"

#include "game/link/game_code.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menus/menu_machine.h"
#include "game/overlays/overlay_menu.h"
#include "game/startup/gamepad_hotplug.h"

namespace game {

namespace {

namespace room = game_assets::room;
namespace sprite = game_assets::sprite;

// Paired by index with kHandles: AddVirtualKeys reads the same position in both, so a new key
// needs a new handle beside it. 88 is the key code of X.
constexpr double kHotkeys[] = {88};
constexpr Instance kHandles[] = {Instance::key_main_menu};

// The overlay's one entry: back to the title.
void MainMenu(Code& c)
{
    PlayClick(c);
    TransitionTo(c, room::room_title);
}

}  // namespace

void GameOver_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oGameOver_Create_0, self, other);
    c.Line(1).Set(Instance::sprite, -1);
    menu::FadeSetUp(c);
    c.Line(2);
    const bool audible = overlay::TrackAudible(c);
    // The two flags are kept opposite: with the music audible clicaSom is 0 and tocaSom is 1,
    // otherwise the reverse.
    c.Set(Global::clicaSom, audible ? 0 : 1);
    c.Set(Global::tocaSom, audible ? 1 : 0);
    c.Line(3);
    menu::SetUp(c, 60);
    c.Line(5).Set(Instance::liberaMenu, 0);
    c.Line(6);
    const Value idioma = c.Global(Global::idioma);
    if (idioma.Is("ingles"))
        menu::SetAt(c, Instance::menu, 0, sprite::sBotaoMainMenu);
    else if (idioma.Is("portugues"))
        menu::SetAt(c, Instance::menu, 0, sprite::sBotaoMenuPrincipal);
    // AddVirtualKeys reads space through ButtonCorner, so the spacing has to be in place before
    // the key is made.
    c.Line(7).Set(Instance::space, 60);
    c.Set(Instance::mpos, 0);
    c.Line(8);
    // The key is made even with no button, so that X still leads back.
    overlay::AddVirtualKeys(c, 1, overlay::NeverSide, kHotkeys, kHandles, true);
}

void GameOver_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oGameOver_Step_0, self, other);
    const int count = menu::EntryCount(c);
    c.Line(1);
    if (!True(c, Global::perdeu)) {
        // Besides the hit instance this clears liberaMenu, so a later game over has to wait for
        // its release again.
        overlay::RemoveHits(c, count);
        return;
    }
    if (!c.Get(Instance::liberaMenu).IsTrue()) return;
    c.Line(3);
    overlay::KeepHits(c, count, overlay::NeverSide);
    c.Line(4);
    overlay::RunMachine(c, count, overlay::Variant{overlay::NeverSide, false, true, [&c] { MainMenu(c); }});
}

void GameOver_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oGameOver_Other_75, self, other);
    GamepadHotPlug(c);
}

void GameOver_DrawGUI(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oGameOver_Draw_64, self, other);
    c.Line(1);
    if (!True(c, Global::perdeu)) {
        menu::FadeRest(c);
        return;
    }
    // The fade moves before the box is painted, because DrawDarkBox takes its opacity from
    // atualAlpha.
    menu::FadeStep(c, true);
    overlay::DrawDarkBox(c);
    c.Line(3);
    const menu::Corner at = overlay::ButtonCorner(c, static_cast<int>(c.Get(Instance::mpos).Real()), false);
    menu::DrawSprite(sprite::sSelecionaMenuPrincipal, 0, at.x, at.y);
    const Value idioma = c.Global(Global::idioma);
    if (!idioma.Is("ingles") && !idioma.Is("portugues")) return;
    const int count = menu::EntryCount(c);
    for (int k = 0; k < count; ++k) {
        const menu::Corner entry = overlay::ButtonCorner(c, k, false);
        menu::DrawSprite(static_cast<int>(menu::GetAt(c, Instance::menu, k).Real()), 0, entry.x, entry.y);
    }
}

}  // namespace game

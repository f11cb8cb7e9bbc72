/*
 * Fades in over the screen, then lets the player pick options by key, gamepad or pointer. The
 * drawing event drives the opening: it raises the darkness while the global options is set and
 * sets liberaMenu at the maximum, and only then does Step make the hit instances and take input.
 * Clearing options makes Step destroy the hits and reset liberaMenu, while the drawing event
 * returns the fade to rest. While comoJogar is set, the menu is neither drawn nor operated, though
 * Step still refreshes the button frames.
 */
#include "game/menus/options_menu.h"

#include <cmath>

#include "game/link/game_code.h"
#include "game/menu_scripts/menu_actions.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menu_scripts/menu_entries.h"
#include "game/menus/menu_machine.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "game/link/gml_constants.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/draw_state.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace sprite = game_assets::sprite;

// The low byte is red and the high byte blue, so this is red 128, green 128, blue 0; read as RGB
// it would be teal.
constexpr uint32_t kOlive = 0x008080;
// DrawGUI reads a frame for each entry, so the entry count must not exceed this.
constexpr int kFrameSlots = 9;

// The last two entries are the icon row at the right edge.
bool InMainColumn(int k, int count) { return k < count - 2; }

menu::Corner OptionsEntryCorner(const Code& c, int k, int count)
{
    // The main column starts at a fifth of the view's height: at height 500 and space 60, entry 2
    // is at 100 + 120 = 220. Subtracting auxRedesSociais restarts the count for the icons: with a
    // value of 5, entry 5 stands at 0.13 of the height and entry 6 is 60 below it.
    const double space = c.Get(Instance::space).Real();
    if (InMainColumn(k, count))
        return {View(c, Builtin::view_wview) / 2 - 110, View(c, Builtin::view_hview) / 5 + k * space};
    return {View(c, Builtin::view_wview) - 70,
            View(c, Builtin::view_hview) * 0.13 + (k - c.Get(Instance::auxRedesSociais).Real()) * space};
}

// The button frames of the entries, rewritten at the end of every step.
void RefreshOptionFrames(Code& c)
{
    // Only the first three frames follow a state; copying them here lets a change made during the
    // step show in the next drawing.
    menu::SetAt(c, Instance::auxBotao, 0, c.Get(Instance::auxBotaoQualidade));
    menu::SetAt(c, Instance::auxBotao, 1, c.Get(Instance::auxBotaoDetalhes));
    menu::SetAt(c, Instance::auxBotao, 2, c.Global(Global::clicaSom));
    for (int k = 3; k < kFrameSlots; ++k) menu::SetAt(c, Instance::auxBotao, k, 0);
}

// Left and right between the columns, on the entry after the vertical move.
void ColumnJump(Code& c, int horizontal)
{
    if (horizontal == 0) return;
    const double entry = std::trunc(c.Get(Instance::mpos).Real());
    // These indexes are fixed for seven entries, while InMainColumn works from the count, so
    // adding an entry means changing them too. Both flags are taken before mpos is written, so a
    // jump from the main column to 6 is not sent back by the side test.
    const bool main = entry >= 0 && entry <= 4;
    const bool side = entry == 5 || entry == 6;
    if (horizontal > 0) {
        if (main) c.Set(Instance::mpos, 6);
        if (side) c.Set(Instance::mpos, 4);
    } else {
        if (main) c.Set(Instance::mpos, 5);
        if (side) c.Set(Instance::mpos, 0);
    }
}

void RunOptionsScript(Code& c) { RunScript(Script_scr_menu_options, c); }

}  // namespace

void MenuOptions_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuOptions_Create_0, self, other);
    c.Line(1);
    menu::FadeSetUp(c);
    c.Line(2);
    menu::SetUp(c, 60);
    {
        c.Line(4);
        save::SaveFile file(c);
        c.Set(Global::idioma, file.ReadString(save::key::idioma));
        c.Set(Instance::qualidade, file.ReadReal(save::key::filtros));
        c.Set(Instance::efeitos, file.ReadReal(save::key::detalhes));
    }
    c.Line(5).Set(Instance::criouBotoes, 0);
    c.Set(Instance::liberaMenu, 0);
    // A stored 1 selects frame 0 and any other value frame 1.
    c.Line(6).Set(Instance::auxBotaoQualidade, c.Get(Instance::qualidade).Equals(1) ? 0 : 1);
    c.Set(Instance::auxBotaoDetalhes, c.Get(Instance::efeitos).Equals(1) ? 0 : 1);
    c.Line(7);
    RunScript(Script_scr_menu_options_entradas, c);
    // Set again after the entries script, so the menu opens on entry 0 with space 60 whatever the
    // script left in them.
    c.Line(8).Set(Instance::space, 60);
    c.Set(Instance::mpos, 0);
    c.Line(9);
    RefreshOptionFrames(c);
}

void MenuOptions_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuOptions_Step_0, self, other);
    const int count = menu::EntryCount(c);
    c.Line(1);
    // Back keys count only once the fade is complete. Handling them ahead of the main block lets
    // the cleared flag reach the closing branch in this same step.
    if (!menu::FlagSet(c, Global::comoJogar) && c.Get(Instance::liberaMenu).IsTrue()) {
        const bool back = menu::BackReleased(c);
        c.Set(Instance::key_sair, back ? 1 : 0);
        if (back) {
            c.Set(Instance::mpos, 0);
            c.Set(Global::options, 0);
        }
    }
    c.Line(2);
    if (!menu::FlagSet(c, Global::comoJogar)) {
        if (!menu::FlagSet(c, Global::options)) {
            c.Line(13);
            if (c.Get(Instance::criouBotoes).IsTrue()) {
                menu::DestroyHits(c, count);
                c.Set(Instance::criouBotoes, 0);
            }
            // Cleared also when the menu closed before its hit instances
            // were made, so that every opening waits for its fade again.
            c.Set(Instance::liberaMenu, 0);
        } else if (c.Get(Instance::liberaMenu).IsTrue()) {
            c.Line(4);
            if (c.Get(Instance::criouBotoes).IsTrue()) {
                menu::ActivateHits(c, count);
            } else {
                menu::MakeHits(
                    c, count, [&c, count](int k) { return OptionsEntryCorner(c, k, count); },
                    [count](int k) {
                        return InMainColumn(k, count) ? object::oHitMenuPrincipal : object::oHitRedesSociais;
                    });
                c.Set(Instance::criouBotoes, 1);
            }
            c.Line(6);
            menu::StickLatches(c);
            c.Line(7);
            const int vertical = menu::VerticalStep(c);
            const int horizontal = menu::HorizontalStep(c);
            c.Line(8);
            if (vertical != 0 || horizontal != 0) menu::ParkPointer(c);
            c.Line(9);
            // The vertical move comes first and ColumnJump starts from its result: with 7 entries,
            // down and right together on entry 4 go to 5, then back to 4.
            menu::MoveCursor(c, vertical, count);
            c.Line(10);
            ColumnJump(c, horizontal);
            c.Line(11);
            if (menu::AcceptPressed(c)) RunOptionsScript(c);
            c.Line(12);
            menu::PointerSelection(c, count, menu::LeftReleased(c), [&c] { RunOptionsScript(c); });
        }
    }
    c.Line(14);
    RefreshOptionFrames(c);
}

void MenuOptions_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuOptions_Other_75, self, other);
    GamepadHotPlug(c);
}

void MenuOptions_DrawGUI(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuOptions_Draw_64, self, other);
    // Leaving before FadeRest keeps atualAlpha as it was, so if options is still set the menu
    // returns at the darkness it had.
    if (menu::FlagSet(c, Global::comoJogar)) return;
    c.Line(2);
    if (!menu::FlagSet(c, Global::options)) {
        menu::FadeRest(c);
        return;
    }
    c.Line(3);
    menu::FadeStep(c, true);
    c.Line(4);
    const double vw = View(c, Builtin::view_wview), vh = View(c, Builtin::view_hview);
    const double vx = View(c, Builtin::view_xview), vy = View(c, Builtin::view_yview);
    // Only the backdrop uses the fading alpha; it has to return to 1 before the bar and the
    // buttons, which are drawn at full alpha from the first frame of the opening.
    GR_Draw_SetAlpha(static_cast<float>(c.Get(Instance::atualAlpha).Real()));
    c.Discard(Fn::draw_rectangle_colour, 0, 0, vw, vh, 0, 0, 0, 0, 0);
    GR_Draw_SetAlpha(1.0f);
    c.Line(5);
    GR_Draw_SetColour(kOlive);
    GR_Draw_Rectangle(static_cast<float>(vx), static_cast<float>(vy), static_cast<float>(vw),
                      static_cast<float>(vy + 70), false);
    c.Line(7);
    const Value idioma = c.Global(Global::idioma);
    const bool known = idioma.Is("ingles") || idioma.Is("portugues");
    if (known)
        menu::DrawShadowedText(c, vw / 2, vy + 15, vw / 2 + 3, vy + 18, idioma.Is("ingles") ? "Options" : "Opções",
                               kDrawWhite);
    c.Line(8);
    const int count = menu::EntryCount(c);
    const int selected = static_cast<int>(c.Get(Instance::mpos).Real());
    const menu::Corner at = OptionsEntryCorner(c, selected, count);
    menu::DrawSprite(InMainColumn(selected, count) ? sprite::sSelecionaMenuPrincipal : sprite::sSelecionaRedesSociais,
                     0, at.x, at.y);
    c.Line(9);
    // An unknown language leaves the darkening, bar and highlight on screen but no title or
    // buttons.
    if (!known) return;
    for (int k = 0; k < count; ++k) {
        const menu::Corner entry = OptionsEntryCorner(c, k, count);
        menu::DrawSprite(static_cast<int>(menu::GetAt(c, Instance::menu, k).Real()),
                         static_cast<int>(menu::GetAt(c, Instance::auxBotao, k).Real()), entry.x, entry.y);
    }
}

}  // namespace game

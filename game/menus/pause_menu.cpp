/*
 * Runs one menu from instance events that share no C++ state: what must last between them lives in
 * the instance's variables and the globals. Create loads the language and fills menu with one
 * sprite per entry. Step and DrawGUI both place entries through EntryCorner, so hit instances and
 * drawn buttons follow one formula. Step moves mpos first and only then lets accept or the pointer
 * run Act. RefreshFrames copies clicaSom into auxBotao, which DrawGUI uses as the frames of the
 * buttons.
 */
#include "game/menus/pause_menu.h"

#include <cmath>

#include "game/link/game_code.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menu_scripts/overlay_actions.h"
#include "game/menus/menu_machine.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "runner/object/instance_operations.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace sprite = game_assets::sprite;

// One entry's button sprite in each language. The position in kEntries is the entry number that
// mpos, menu and auxBotao use, so a reordering must also move kPauseSoundEntry and keep the two
// icons last.
struct Entry {
    int english;
    int portuguese;
};
constexpr Entry kEntries[] = {
    {sprite::sBotaoResume, sprite::sBotaoContinuar}, {sprite::sBotaoRestart, sprite::sBotaoRecomecar},
    {sprite::sBotaoMap, sprite::sBotaoMapa},         {sprite::sBotaoSound, sprite::sBotaoSom},
    {sprite::sBotaoCreditos, sprite::sBotaoCreditos}, {sprite::sBotaoComoJogar, sprite::sBotaoComoJogar},
};
constexpr int kPauseFrameSlots = 9, kPauseSoundEntry = 3;

// The last two entries are the icons.
bool Large(int k, int count) { return k < count - 2; }

// Large buttons are centred by half of 220 pixels. In a view 480 high at y 0 with space 60,
// entries 0 to 3 stand at y 250, 310, 370 and 430. Icons subtract auxRedesSociais, which Create
// sets to 3, so entries 4 and 5 stand 60 and 120 below the view's top.
menu::Corner EntryCorner(const Code& c, int k, int count)
{
    const double space = c.Get(Instance::space).Real();
    if (Large(k, count))
        return {View(c, Builtin::view_wview) / 2 - 110,
                (View(c, Builtin::view_hview) - View(c, Builtin::view_yview)) / 2 + 10 + k * space};
    return {View(c, Builtin::view_xview),
            View(c, Builtin::view_yview) + (k - c.Get(Instance::auxRedesSociais).Real()) * space};
}

// Only the sound entry has a changing frame; the other slots are rewritten with 0.
void RefreshFrames(Code& c)
{
    for (int k = 0; k < kPauseFrameSlots; ++k)
        menu::SetAt(c, Instance::auxBotao, k, k == kPauseSoundEntry ? c.Global(Global::clicaSom) : Value(0));
}

bool HitsActive(const Code& c) { return Instance_Exists(c.Self(), c.Other(), object::oHitMenuPrincipal); }

// Hit instances of this menu are known once botao holds every entry.
bool HitsMade(Code& c, int count)
{
    return c.Call(Fn::array_length_1d, c.Get(Instance::botao)).Real() >= count - kEpsilon;
}

// With six entries, right goes from a large button to 4 and from an icon to 0; left goes from a
// large button to 5 and from an icon to 3. The check for entry >= 0 matters because Large is also
// true for negative numbers.
void GroupJump(Code& c, int horizontal, int count)
{
    if (horizontal == 0) return;
    const int entry = static_cast<int>(std::trunc(c.Get(Instance::mpos).Real()));
    const bool large = entry >= 0 && Large(entry, count);
    if (horizontal > 0)
        c.Set(Instance::mpos, large ? count - 2 : 0);
    else
        c.Set(Instance::mpos, large ? count - 1 : count - 3);
}

void Act(Code& c) { RunScript(Script_scr_menu_pause, c); }

}  // namespace

void MenuPause_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuPause_Create_0, self, other);
    {
        // The braces end the SaveFile's life before the rest of the setup runs.
        c.Line(1);
        save::SaveFile file(c);
        c.Set(Global::idioma, file.ReadString(save::key::idioma));
    }
    c.Line(2).Set(Instance::auxRedesSociais, 3);
    const Value idioma = c.Global(Global::idioma);
    // Any other language value leaves menu unfilled here, and DrawGUI then stops after the cursor.
    if (idioma.Is("ingles") || idioma.Is("portugues")) {
        int k = 0;
        for (const Entry& e : kEntries) menu::SetAt(c, Instance::menu, k++, idioma.Is("ingles") ? e.english : e.portuguese);
    }
    c.Line(3);
    menu::SetUp(c, 60);
    // Resuming through its entry 0 makes it scr_pause's caller: it runs no
    // menu of its own there (so the resume removes it) and holds no snapshot.
    c.Set(Instance::menuInsidePause, 0);
    c.Set(Instance::sprite, -1);
    c.Line(6);
    // Fills auxBotao at once, so a draw that comes before the first Step finds its frames.
    RefreshFrames(c);
}

void MenuPause_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuPause_Step_0, self, other);
    const int count = menu::EntryCount(c);
    c.Line(1);
    if (menu::FlagSet(c, Global::paused)) {
        // Both tests are needed: the first asks only whether some instance of the hit object
        // exists, the second whether this menu's own botao array is long enough to be walked up to
        // count.
        if (HitsActive(c) && HitsMade(c, count)) {
            menu::ActivateHits(c, count);
        } else {
            menu::MakeHits(
                c, count, [&c, count](int k) { return EntryCorner(c, k, count); },
                [count](int k) { return Large(k, count) ? object::oHitMenuPrincipal : object::oHitRedesSociais; });
        }
        c.Line(2);
        menu::StickLatches(c);
        c.Line(3);
        const int vertical = menu::VerticalStep(c);
        const int horizontal = menu::HorizontalStep(c);
        c.Line(4);
        if (vertical != 0 || horizontal != 0) menu::ParkPointer(c);
        c.Line(5);
        menu::MoveCursor(c, vertical, count);
        c.Line(6);
        // Works on the entry the vertical move has just left: if that move lands on 4, a right
        // press in the same step sends the cursor on to 0.
        GroupJump(c, horizontal, count);
        c.Line(7);
        // Comes after the cursor moves, so a move and an accept in one step act on the newly
        // selected entry.
        if (menu::AcceptPressed(c)) Act(c);
        c.Line(8);
        menu::PointerSelection(c, count, c.Call(Fn::mouse_check_button_pressed, 1).IsTrue(), [&c] { Act(c); });
    } else if (HitsActive(c) && HitsMade(c, count)) {
        c.Line(10);
        menu::DeactivateHits(c, count);
    }
    c.Line(11);
    // Outside the paused branch, so the sound button's frame follows clicaSom in every step.
    RefreshFrames(c);
}

void MenuPause_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuPause_Other_75, self, other);
    GamepadHotPlug(c);
}

void MenuPause_DrawGUI(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuPause_Draw_64, self, other);
    if (!menu::FlagSet(c, Global::paused)) return;
    const int count = menu::EntryCount(c);
    const Value idioma = c.Global(Global::idioma);
    const bool known = idioma.Is("ingles") || idioma.Is("portugues");
    c.Line(1);
    const int selected = static_cast<int>(c.Get(Instance::mpos).Real());
    const menu::Corner at = EntryCorner(c, selected, count);
    // Drawn before the entries, so the buttons lie over the selection sprite.
    menu::DrawSprite(Large(selected, count) ? sprite::sSelecionaMenuPrincipal : sprite::sSelecionaRedesSociais, 0, at.x,
                     at.y);
    c.Line(2);
    if (!known) return;
    for (int k = 0; k < count; ++k) {
        const menu::Corner entry = EntryCorner(c, k, count);
        menu::DrawSprite(static_cast<int>(menu::GetAt(c, Instance::menu, k).Real()),
                         static_cast<int>(menu::GetAt(c, Instance::auxBotao, k).Real()), entry.x, entry.y);
    }
}

}  // namespace game

/*
 * Runs a yes-or-no dialog whose wording, flag, action script and event codes come from a Dialog
 * description, so several dialogs can share it. The global flag named there decides whether it is
 * open. Create prepares the two entries, Step makes their hit areas, moves the cursor and runs the
 * action, and DrawGUI paints the shade, question and buttons. When the flag falls, Step removes
 * the hit areas and the instance.
 */
#include "game/menus/confirmation_dialog.h"

#include "game/menu_scripts/menu_common.h"
#include "game/menus/menu_machine.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "game/link/gml_constants.h"
#include "runner/draw/sprite_draw.h"
#include "runner/graphics/draw_state.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"

namespace game::dialog {

namespace {

namespace object = game_assets::object;
namespace sprite = game_assets::sprite;


// Used for both the hit areas and the drawing, which keeps them in the same place. Entry 0 sits at
// the top right; higher entries step leftwards from the middle: with a view 1280 wide and space
// 100, entry 1 is at 640 - 100 + 70 = 610.
menu::Corner EntryCorner(const Code& c, int k)
{
    if (k == 0) return {View(c, Builtin::view_wview) - 80, View(c, Builtin::view_yview) + 10};
    return {View(c, Builtin::view_wview) / 2 - k * c.Get(Instance::space).Real() + 70,
            View(c, Builtin::view_hview) / 2};
}

bool Open(const Code& c, const Dialog& d) { return menu::FlagSet(c, d.flag); }

}  // namespace

void Create(CInstance* self, CInstance* other, const Dialog& d)
{
    Code c(d.createCode, self, other);
    c.Line(1);
    menu::FadeSetUp(c);
    {
        c.Line(2);
        // The enclosing braces end the file object's lifetime right after this one read.
        save::SaveFile file(c);
        c.Set(Global::idioma, file.ReadString(save::key::idioma));
    }
    c.Line(3).Set(Instance::criouBotoes, 0);
    c.Line(4);
    menu::SetAt(c, Instance::menu, 0, sprite::sBotaoFecha);
    menu::SetAt(c, Instance::menu, 1, sprite::sBotaoConfirma);
    c.Line(5);
    menu::SetUp(c, 100);
}

void Step(CInstance* self, CInstance* other, const Dialog& d)
{
    Code c(d.stepCode, self, other);
    c.Line(1).Set(Builtin::x, View(c, Builtin::view_wview) / 2);
    c.Set(Builtin::y, View(c, Builtin::view_hview) / 2);
    const int count = menu::EntryCount(c);
    c.Line(2);
    // The function carries on after this call, so the last block can still remove the hit areas of
    // a dialog closed since the previous step.
    if (!Open(c, d)) Instance_DestroyTarget(self, other, self->m_id, true);
    if (Open(c, d)) {
        c.Line(3);
        // The flag makes the hit areas once per opening; without it a new set would appear on each
        // step.
        if (c.Get(Instance::criouBotoes).IsTrue()) {
            menu::ActivateHits(c, count);
        } else {
            menu::MakeHits(
                c, count, [&c](int k) { return EntryCorner(c, k); }, [](int) { return object::oHitConfirmacao; });
            c.Set(Instance::criouBotoes, 1);
        }
        menu::StickLatches(c);
        if (!menu::FlagSet(c, Global::options)) {
            c.Line(4);
            const int right = menu::HorizontalStep(c);
            // With leftCountsPlus a press to the left (-1) becomes +1, matching entries whose
            // numbers grow leftwards.
            const int horizontal = d.leftCountsPlus ? -right : right;
            const int vertical = menu::VerticalStep(c);
            c.Line(5);
            if (horizontal != 0 || vertical != 0) menu::ParkPointer(c);
            c.Line(6);
            menu::MoveCursor(c, horizontal, count);
            c.Line(7);
            menu::ToggleCursor(c, vertical);
            c.Line(8);
            if (menu::AcceptPressed(c)) RunScript(d.action, c);
            c.Line(9);
            menu::PointerSelection(c, count, menu::LeftReleased(c), [&c, &d] { RunScript(d.action, c); });
        }
    }
    c.Line(10);
    // The flag is read again because an action script run above may have cleared it. The hit areas
    // then go in this step and the instance in the next.
    if (!Open(c, d) && c.Get(Instance::criouBotoes).IsTrue()) {
        menu::DestroyHits(c, count);
        c.Set(Instance::criouBotoes, 0);
    }
}

void SystemEvent(CInstance* self, CInstance* other, const Dialog& d)
{
    Code c(d.eventCode, self, other);
    GamepadHotPlug(c);
}

void DrawGUI(CInstance* self, CInstance* other, const Dialog& d)
{
    Code c(d.drawCode, self, other);
    if (!Open(c, d)) {
        menu::FadeRest(c);
        return;
    }
    c.Line(1);
    menu::FadeStep(c, d.noteFadeDone);
    c.Line(2);
    GR_Draw_SetAlpha(static_cast<float>(c.Get(Instance::atualAlpha).Real()));
    c.Discard(Fn::draw_rectangle_colour, 0, 0, c.Get(Builtin::room_width), c.Get(Builtin::room_height).Real() + 400, 0,
              0, 0, 0, 0);
    c.Line(3);
    // Draw alpha is shared state, so it returns to 1 before the buttons and text, which would
    // otherwise fade with the shade.
    GR_Draw_SetAlpha(1.0f);
    GR_Draw_Self(self);
    c.Line(5);
    const Value idioma = c.Global(Global::idioma);
    // In any other language the question is left out, while the entries are still drawn.
    const char* question = idioma.Is("ingles") ? d.questionIngles
        : idioma.Is("portugues")               ? d.questionPortugues
                                               : nullptr;
    const double vw = View(c, Builtin::view_wview), vy = View(c, Builtin::view_yview);
    if (question != nullptr) menu::DrawShadowedText(c, vw / 2, vy + 150, vw / 2 + 3, vy + 153, question, kDrawWhite);
    c.Line(6);
    const int count = menu::EntryCount(c);
    menu::DrawEntries(
        c, count, [&c](int k) { return EntryCorner(c, k); }, [](int) { return sprite::sSelecionaConfirmacao; },
        [](int) { return 0; });
}

}  // namespace game::dialog

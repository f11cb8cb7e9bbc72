/*
 * Runs the two-entry difficulty screen on top of row_menu, which does the set-up, cursor, accept
 * and button drawing; this code adds its own pointer rule and the explanation line. The parts meet
 * in the instance variable mpos: the step moves it and the draw picks the text by it. The shared
 * step must run first, since it creates the hit instances whose ids the click test reads from
 * botao.
 */
#include "game/menus/difficulty_menu.h"

#include "game/link/game_code.h"
#include "game/menu_scripts/menu_actions.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menus/language_menu.h"
#include "game/menus/menu_machine.h"
#include "game/startup/gamepad_hotplug.h"
#include "runner/graphics/draw_state.h"
#include "runner/object/instance_operations.h"

namespace game {

namespace {

namespace sprite = game_assets::sprite;

struct Explanation {
    const char* ingles;
    const char* portugues;
    uint32_t colour;
};
// Row k explains entry k, so the order must match the sprites given to row_menu::Create. Colours
// are in blue-green-red order: 0x00FFFF is yellow.
constexpr Explanation kExplanations[row_menu::kEntries] = {
    {"You'll have infinite lives", "Você terá vidas infinitas", 0xFFFFFF},
    {"Be careful! You'll have just one life!", "Cuidado! Você terá apenas uma vida!", 0x00FFFF},
};

}  // namespace

void MenuDificuldade_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuDificuldade_Create_0, self, other);
    row_menu::Create(c, sprite::sBotaoNormal, sprite::sBotaoHard);
}

void MenuDificuldade_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuDificuldade_Step_0, self, other);
    auto choose = [&c] { RunScript(Script_scr_menu_dificuldade, c); };
    row_menu::StepBeforePointer(c, choose);
    c.Line(9);
    if (!menu::LeftReleased(c)) return;
    const float x = static_cast<float>(c.Get(Builtin::mouse_x).Real());
    const float y = static_cast<float>(c.Get(Builtin::mouse_y).Real());
    for (int k = 0; k < row_menu::kEntries; ++k) {
        const auto hit = static_cast<int32_t>(menu::GetAt(c, Instance::botao, k).Real());
        if (!Instance_PositionMeeting(self, other, x, y, hit)) continue;
        // With mpos 0, a click on entry 1 just sets mpos to 1; the next click there finds it equal
        // and runs the script.
        if (c.Get(Instance::mpos).Equals(k))
            choose();
        else
            c.Set(Instance::mpos, k);
    }
}

void MenuDificuldade_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuDificuldade_Other_75, self, other);
    GamepadHotPlug(c);
}

void MenuDificuldade_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMenuDificuldade_Draw_0, self, other);
    row_menu::Draw(c);
    c.Line(3);
    const Value mpos = c.Get(Instance::mpos);
    const Value idioma = c.Global(Global::idioma);
    // An mpos other than 0 or 1, or another language, leaves the text null and no line is drawn.
    const Explanation* row = mpos.Equals(0) ? &kExplanations[0] : mpos.Equals(1) ? &kExplanations[1] : nullptr;
    const char* text = row == nullptr ? nullptr
        : idioma.Is("ingles")         ? row->ingles
        : idioma.Is("portugues")      ? row->portugues
                                      : nullptr;
    if (text != nullptr) {
        // A 1280 by 720 view gives x = 643 and y = 205.7 + 340 = 545.7.
        const double x = c.Get(Builtin::view_wview, 0).Real() / 2 + 3;
        const double y = c.Get(Builtin::view_hview, 0).Real() / 3.5 + 340;
        c.Line(4);
        menu::DrawShadowedText(c, x, y, x, y + 3, text, row->colour);
    }
    c.Line(6);
    GR_Draw_SetAlpha(1.0f);
}

}  // namespace game

/*
 * Loads the saved game into built-ins and globals when the title appears, then animates the screen
 * and watches for a back input. Title_Create settles the hearts and their maximum in several
 * passes whose order matters, since later ones use what earlier ones stored. Title_Alarm1 flips
 * sobe at a fixed interval, and Title_Step reads it to choose the logo's direction. The flags
 * options, confirmaSaida and confirmaRecomeco hold back the exit input while set.
 */
#include "game/startup/title.h"

#include "game/inventory/items.h"
#include "game/link/game_code.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menus/menu_machine.h"
#include "game/progress/high_score.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "game/link/gml_constants.h"
#include "runner/draw/sprite_draw.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"
#include "runner/object/variable_access.h"

namespace game {

namespace {

namespace object = game_assets::object;


// Creates the object at the origin unless an instance exists, so a menu already there is not
// doubled.
void EnsureOne(Code& c, int menuObject)
{
    if (!Instance_Exists(c.Self(), c.Other(), menuObject)) Command_Create(menuObject, 0, 0);
}

// The front layers' drift per step and their anchor above the view's bottom.
struct Layer {
    int background;
    double drift;
    double lift;
};
constexpr Layer kLayers[] = {{1, 0.2, 500}, {2, 0.8, 580}, {3, 2, 300}};

}  // namespace

void Title_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTitle_Create_0, self, other);
    {
        c.Line(1);
        // The block ends this SaveFile before the repair below makes another; no two of this
        // function's are alive at once.
        save::SaveFile file(c);
        c.Set(Instance::vidas, file.ReadReal(save::kEquipado, "hearts", c.Get(Builtin::lives).Real()));
        c.Set(Instance::CoracoesMaximo, file.ReadReal(save::key::MaximoCoracoes));
        c.Set(Instance::pontuacao, file.ReadReal(save::key::HighScore));
        c.Set(Instance::nivelDificuldade, file.ReadString(save::key::dificuldade));
    }
    c.Line(2).Set(Global::modoDificuldade, c.Get(Instance::nivelDificuldade));
    c.Line(3).Set(Builtin::x, View(c, Builtin::view_wview) / 2);
    c.Set(Builtin::y, View(c, Builtin::view_yview) + 15);
    c.Line(4).Set(Instance::sobe, 0);
    c.Set(Builtin::alarm, c.Get(Builtin::room_speed).Real() * 2, 1);
    c.Line(5).Set(Global::passaTela, 1);
    c.Set(Global::finishGame, 0);
    c.Line(6).Set(Builtin::lives, c.Get(Instance::vidas));
    if (c.Get(Builtin::lives).Real() <= kEpsilon) c.Set(Builtin::lives, 2);

    c.Line(7);
    const Value most = c.Get(Instance::CoracoesMaximo);
    // A stored maximum of 0 becomes 2, 1 to 5 is taken as it is, and 7 is cut to 5.
    if (most.Equals(0))
        c.Set(Global::maxHearts, 2);
    else if (most.Real() <= 5 + kEpsilon)
        c.Set(Global::maxHearts, most);
    else
        c.Set(Global::maxHearts, 5);
    // Needs maxHearts from the step above. With 5 lives and a maximum of 3, lives drops to 3, and
    // 3 is written to the save file as well.
    if (c.Get(Builtin::lives).Real() > c.Global(Global::maxHearts).Real() + kEpsilon) {
        c.Set(Builtin::lives, c.Global(Global::maxHearts));
        save::SaveFile file(c);
        file.Write(save::key::hearts, c.Get(Builtin::lives));
    }

    c.Line(8);
    RestoreScore(c);

    c.Line(9).Set(Global::maxItens, kInventorySlots);
    {
        c.Line(10);
        save::SaveFile file(c);
        ReadSavedSlots(c, file);
        c.Set(Instance::jogador, file.ReadReal(save::key::player));
        c.Set(Instance::extraLives, file.ReadReal(save::kEquipado, "hearts", 0));
    }
    c.Line(11).Set(Global::player, c.Get(Instance::jogador));
    // The hearts are read again after the repair; 0, also the default for a missing entry, leaves
    // lives as settled above.
    if (!c.Get(Instance::extraLives).Equals(0)) c.Set(Builtin::lives, c.Get(Instance::extraLives));

    c.Line(12);
    const int slots = static_cast<int>(c.Global(Global::maxItens).Real());
    for (int k = 0; k < slots; ++k) {
        c.Set(Instance::i, k);
        SetInventoryAt(k, ItemOfSaved(menu::GetAt(c, Instance::carregaItem, k)));
    }
    c.Set(Instance::i, slots);

    c.Line(13);
    EnsureOne(c, object::oMenuPrincipal);
    EnsureOne(c, object::oMenuOptions);
    c.Line(14);
    GamepadSetUp(c);
}

void Title_Alarm1(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTitle_Alarm_1, self, other);
    c.Line(1).Set(Instance::sobe, c.Get(Instance::sobe).IsTrue() ? 0 : 1);
    // An alarm fires once, so it is set again here. At a room speed of 60 each direction lasts 120
    // steps of 0.05, about 6 pixels.
    c.Line(2).Set(Builtin::alarm, c.Get(Builtin::room_speed).Real() * 2, 1);
}

void Title_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTitle_Step_0, self, other);
    c.Line(1).Set(Builtin::x, View(c, Builtin::view_wview) / 2);
    c.Line(2);
    const double y = Y(c);
    const double top = View(c, Builtin::view_yview);
    const bool rising = c.Get(Instance::sobe).IsTrue();
    // Each direction has its own limit, so the logo stays near the view's top whatever the
    // interval: rising stops about 15 below it, sinking about 40 below.
    if (rising && y >= top + 15 - kEpsilon) c.Set(Builtin::y, y - 0.05);
    if (!rising && y <= top + 40 + kEpsilon) c.Set(Builtin::y, y + 0.05);
    c.Line(3);
    // Runs before the menu test below, so the layers go on scrolling behind an open menu. In a
    // view 1080 high, layer 1 sits at 580.
    for (const Layer& layer : kLayers) {
        c.Set(Builtin::background_x, c.Get(Builtin::background_x, layer.background).Real() - layer.drift,
              layer.background);
        c.Set(Builtin::background_y, View(c, Builtin::view_hview) - layer.lift, layer.background);
    }
    c.Line(4);
    // While one of these is set the back input is not read here, and key_sair keeps its last
    // value.
    if (menu::FlagSet(c, Global::options) || menu::FlagSet(c, Global::confirmaSaida) ||
        menu::FlagSet(c, Global::confirmaRecomeco))
        return;
    const Value pad = c.Get(Instance::pad);
    const bool back = c.Call(Fn::gamepad_button_check_pressed, pad, kGpFace2).IsTrue() ||
        c.Call(Fn::gamepad_button_check_pressed, pad, kGpSelect).IsTrue() ||
        c.Call(Fn::keyboard_check_pressed, kVkEscape).IsTrue() ||
        c.Call(Fn::keyboard_check_pressed, kVkBackspace).IsTrue();
    c.Set(Instance::key_sair, back ? 1 : 0);
    if (!back || menu::FlagSet(c, Global::options)) return;
    // While this flag stays set, the test above returns early, so a second press does not reach
    // the dialog code.
    c.Line(5).Set(Global::confirmaSaida, 1);
    if (!Instance_Exists(self, other, object::oMenuConfirmaSaida))
        Command_Create(object::oMenuConfirmaSaida, static_cast<float>(View(c, Builtin::view_wview) / 2),
                       static_cast<float>(View(c, Builtin::view_hview) / 2));
    PlayClick(c);
}

void Title_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTitle_Other_75, self, other);
    GamepadHotPlug(c);
}

void Title_DrawGUI(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTitle_Draw_64, self, other);
    GR_Draw_Self(self);
}

}  // namespace game

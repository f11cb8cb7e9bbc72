/*
 * Describes one confirmation dialog as data and forwards its four events to the shared dialog
 * code, which receives the same kReset each time.
 */
#include "game/menus/reset_dialog.h"

#include "game/menu_scripts/menu_actions.h"
#include "game/menus/confirmation_dialog.h"

namespace game {

namespace {

// The initialiser is positional, so its order must match dialog::Dialog: the code entries for
// create, step, system event and draw, then the global flag, the action script, two switches, and
// the English text before the Portuguese.
const dialog::Dialog kReset{
    code::cvl_Object_oMenuConfirmaRecomeco_Create_0,
    code::cvl_Object_oMenuConfirmaRecomeco_Step_0,
    code::cvl_Object_oMenuConfirmaRecomeco_Other_75,
    code::cvl_Object_oMenuConfirmaRecomeco_Draw_64,
    Global::confirmaRecomeco,
    Script_scr_menu_confirma_recomeco,
    false,
    false,
    "Do you really want to restart your progress?#All save data will be lost.",
    "Você realmente deseja reiniciar seu progresso?#Todos seus dados salvos serão perdidos.",
};

}  // namespace

void MenuConfirmaRecomeco_Create(CInstance* self, CInstance* other) { dialog::Create(self, other, kReset); }
void MenuConfirmaRecomeco_Step(CInstance* self, CInstance* other) { dialog::Step(self, other, kReset); }
void MenuConfirmaRecomeco_SystemEvent(CInstance* self, CInstance* other) { dialog::SystemEvent(self, other, kReset); }
void MenuConfirmaRecomeco_DrawGUI(CInstance* self, CInstance* other) { dialog::DrawGUI(self, other, kReset); }

}  // namespace game

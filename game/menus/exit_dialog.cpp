/*
 * Ties the shared confirmation dialog to the exit question. One constant holds the event codes,
 * the global, the script and both texts, and the four handlers pass it to the matching dialog
 * function.
 */
#include "game/menus/exit_dialog.h"

#include "game/menu_scripts/menu_actions.h"
#include "game/menus/confirmation_dialog.h"

namespace game {

namespace {

// Filled by position, so the order must follow dialog::Dialog. The # in the texts is GameMaker's
// line break.
const dialog::Dialog kExit{
    code::cvl_Object_oMenuConfirmaSaida_Create_0,
    code::cvl_Object_oMenuConfirmaSaida_Step_0,
    code::cvl_Object_oMenuConfirmaSaida_Other_75,
    code::cvl_Object_oMenuConfirmaSaida_Draw_64,
    Global::confirmaSaida,
    Script_scr_menu_confirma_saida,
    true,
    true,
    "Do you really#want to exit?",
    "Você deseja#realmente sair?",
};

}  // namespace

void MenuConfirmaSaida_Create(CInstance* self, CInstance* other) { dialog::Create(self, other, kExit); }
void MenuConfirmaSaida_Step(CInstance* self, CInstance* other) { dialog::Step(self, other, kExit); }
void MenuConfirmaSaida_SystemEvent(CInstance* self, CInstance* other) { dialog::SystemEvent(self, other, kExit); }
void MenuConfirmaSaida_DrawGUI(CInstance* self, CInstance* other) { dialog::DrawGUI(self, other, kExit); }

}  // namespace game

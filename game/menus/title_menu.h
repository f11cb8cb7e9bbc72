#pragma once
// The title menu oMenuPrincipal: a column of Start (or Continue, Restart),
// Options and Quit on the GUI layer of the title screen. It is live while
// the title screen is entered and frozen (no input, not drawn) while the
// options menu or a confirmation dialog is open; it follows a language
// switch by refilling its entries.

#include "runner/object/compiled_game_link.h"

namespace game {

void MenuPrincipal_Create(CInstance* self, CInstance* other);
void MenuPrincipal_Step(CInstance* self, CInstance* other);
void MenuPrincipal_SystemEvent(CInstance* self, CInstance* other);
void MenuPrincipal_DrawGUI(CInstance* self, CInstance* other);

}  // namespace game

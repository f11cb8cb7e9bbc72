#pragma once
// The separate pause menu oMenuPause, made by scr_pause for a pausing
// instance that runs no menu of its own (the levels' overlay runs its own,
// so the game makes none): four large buttons in a centred column and two
// square icons at the view's left edge, live only while global paused is
// set. Vertical moves wrap, left and right jump between the groups, Enter,
// Space, A or start accept, and the pointer acts on the press of the left
// button; there is no back key and no fade. Its actions are scr_menu_pause's.

#include "runner/object/compiled_game_link.h"

namespace game {

void MenuPause_Create(CInstance* self, CInstance* other);
void MenuPause_Step(CInstance* self, CInstance* other);
void MenuPause_SystemEvent(CInstance* self, CInstance* other);
void MenuPause_DrawGUI(CInstance* self, CInstance* other);

}  // namespace game

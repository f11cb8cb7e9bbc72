#pragma once
// The level-won overlay oVenceu, raised by the level exit and the boss
// level end once global ganhou is set. At Create it opens in the save file
// every bonus stage whose special-coin threshold the game's total has
// reached and that is still locked, remembers the last one so opened for a
// Bonus Stage entry and its notice, and grants the three card achievements
// by threshold. It darkens the running room with a box that fades in over
// the buttons (Next, Restart, Map and that Bonus Stage), and once the fade
// is complete runs the shared overlay machine (Enter, Space, A or start
// accept; N, R, M and B act on release) with scr_menu_venceu as its action.
// It cannot be closed without choosing; while ganhou is 0 it is dormant.

#include "runner/object/compiled_game_link.h"

namespace game {

void Venceu_Create(CInstance* self, CInstance* other);
void Venceu_Step(CInstance* self, CInstance* other);
void Venceu_SystemEvent(CInstance* self, CInstance* other);
void Venceu_DrawGUI(CInstance* self, CInstance* other);

}  // namespace game

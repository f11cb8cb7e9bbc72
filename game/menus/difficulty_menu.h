#pragma once
// The difficulty menu oMenuDificuldade of a new game: normal and hard side
// by side, the language menu's row, with one line under the buttons that
// explains the selected one. A click on an unselected button only selects
// it (so its text can be read first); a click on the selected one chooses.
// The pointer alone never selects.

#include "runner/object/compiled_game_link.h"

namespace game {

void MenuDificuldade_Create(CInstance* self, CInstance* other);
void MenuDificuldade_Step(CInstance* self, CInstance* other);
void MenuDificuldade_SystemEvent(CInstance* self, CInstance* other);
void MenuDificuldade_Draw(CInstance* self, CInstance* other);

}  // namespace game

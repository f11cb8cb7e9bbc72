#pragma once
// The exit confirmation dialog oMenuConfirmaSaida: close or quit the game.

#include "runner/object/compiled_game_link.h"

namespace game {

void MenuConfirmaSaida_Create(CInstance* self, CInstance* other);
void MenuConfirmaSaida_Step(CInstance* self, CInstance* other);
void MenuConfirmaSaida_SystemEvent(CInstance* self, CInstance* other);
void MenuConfirmaSaida_DrawGUI(CInstance* self, CInstance* other);

}  // namespace game

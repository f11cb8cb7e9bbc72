#pragma once
// The language menu oMenuIdioma of the first run: English and Portuguese
// side by side over a drifting backdrop; choosing one runs scr_menu_idioma.

#include "runner/object/compiled_game_link.h"

namespace game {

void MenuIdioma_Create(CInstance* self, CInstance* other);
void MenuIdioma_Step(CInstance* self, CInstance* other);
void MenuIdioma_SystemEvent(CInstance* self, CInstance* other);
void MenuIdioma_Draw(CInstance* self, CInstance* other);

}  // namespace game

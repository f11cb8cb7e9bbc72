#pragma once
// The language menu oMenuIdioma of the first run: English and Portuguese
// side by side over a drifting backdrop; choosing one runs scr_menu_idioma.
// The difficulty menu is its twin and shares its row: the set-up, the
// backdrop, the hit boxes, the horizontal cursor, the accept and the drawing.

#include <functional>

#include "game/link/game_code.h"
#include "runner/object/compiled_game_link.h"

namespace game {

void MenuIdioma_Create(CInstance* self, CInstance* other);
void MenuIdioma_Step(CInstance* self, CInstance* other);
void MenuIdioma_SystemEvent(CInstance* self, CInstance* other);
void MenuIdioma_Draw(CInstance* self, CInstance* other);

namespace row_menu {

inline constexpr int kEntries = 2;

// The Create: two buttons 150 pixels apart.
void Create(Code& c, int first, int second);
// The Step before the pointer: backdrop, hit boxes, stick, horizontal
// move with wrap, and the accept calling action.
void StepBeforePointer(Code& c, const std::function<void()>& action);
// The highlight under the selected entry, then the buttons.
void Draw(Code& c);

}  // namespace row_menu

}  // namespace game

#pragma once
// The reset-progress confirmation dialog oMenuConfirmaRecomeco: close, or
// erase the progress and go to the difficulty choice.

#include "runner/object/compiled_game_link.h"

namespace game {

void MenuConfirmaRecomeco_Create(CInstance* self, CInstance* other);
void MenuConfirmaRecomeco_Step(CInstance* self, CInstance* other);
void MenuConfirmaRecomeco_SystemEvent(CInstance* self, CInstance* other);
void MenuConfirmaRecomeco_DrawGUI(CInstance* self, CInstance* other);

}  // namespace game

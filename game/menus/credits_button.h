#pragma once
// The close button oMenuCreditos of the credits screen: a close icon in
// the view's top-right corner, following the view as it scrolls, over an
// on-screen key that acts as Backspace. It runs no menu input: the credits
// screen's controller closes the credits on Backspace and the other close
// keys.

#include "runner/object/compiled_game_link.h"

namespace game {

void MenuCreditos_Create(CInstance* self, CInstance* other);
void MenuCreditos_Step(CInstance* self, CInstance* other);
void MenuCreditos_SystemEvent(CInstance* self, CInstance* other);
void MenuCreditos_Draw(CInstance* self, CInstance* other);

}  // namespace game

#pragma once
// The credits roll oTextoCreditos: one tall picture per language that rises
// 0.3 pixels a step and, once wholly above the room, hands over to a fresh
// copy started near the bottom, so that exactly one copy exists at a time.
// It never ends the room; the room's close button does.

#include "game/link/game_code.h"

namespace game {

void TextoCreditos_Create(CInstance* self, CInstance* other);
void TextoCreditos_Step(CInstance* self, CInstance* other);

}  // namespace game

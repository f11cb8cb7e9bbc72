#pragma once
// The world map's cursor oSelecionaFase: it glides to the destination the
// level select gives it, 16 pixels a step and one axis at a time (rightward
// moves go across first, leftward ones up or down first, so a glide back
// retraces its way), and publishes in liberaNavegacao whether it rests.

#include "game/link/game_code.h"

namespace game {

void SelecionaFase_Create(CInstance* self, CInstance* other);
void SelecionaFase_Step(CInstance* self, CInstance* other);

}  // namespace game

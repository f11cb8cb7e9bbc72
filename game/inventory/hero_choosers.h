#pragma once
// The inventory room's hero choosers: oSelecionaPlayer (hero 0),
// oSelecionaPlayer2 (hero 1, locked behind its secret figure until the save
// holds a true [desbloqueaveis] Menina) and oSelecionaPlayer3 (hero 2, no
// costumes; no room places it). The chosen hero walks on the spot in the
// costume worn, the others stand. A chooser acts on its click flag, which
// the inventory controller sets: the hero number goes to global player and
// [preferencias] player, and the other choosers stand again.

#include "game/link/game_code.h"

namespace game {

// Hero 0's and hero 1's standing and walking figures in a costume ("power0"
// to "power4"; any other value the plain figures).
int HeroFigure(int hero, const Value& costume, bool walking);

void SelecionaPlayer_Create(CInstance* self, CInstance* other);
void SelecionaPlayer_Step(CInstance* self, CInstance* other);
void SelecionaPlayer2_Create(CInstance* self, CInstance* other);
void SelecionaPlayer2_Step(CInstance* self, CInstance* other);
void SelecionaPlayer3_Create(CInstance* self, CInstance* other);
void SelecionaPlayer3_Step(CInstance* self, CInstance* other);

}  // namespace game

#pragma once
// One card of the memory game (oCarta). A turn request (clicado, set by the
// card's own left press or by the controller's confirm) turns a face-down
// card while global can_select is 1 and records it in global match. The
// second card of a try settles it: a pair stays face up, gives its shape's
// item and counts; a miss spends a try and turns both back a second later.
// The sixth pair or the last try ends the game once; that card's alarm 1
// then marks the bonus stage finished and returns to the map.

#include "game/link/game_code.h"

namespace game {

void Carta_Create(CInstance* self, CInstance* other);
void Carta_Alarm0(CInstance* self, CInstance* other);
void Carta_Alarm1(CInstance* self, CInstance* other);
void Carta_Step(CInstance* self, CInstance* other);
void Carta_LeftPressed(CInstance* self, CInstance* other);
void Carta_Draw(CInstance* self, CInstance* other);
void Carta_DrawGUI(CInstance* self, CInstance* other);

}  // namespace game

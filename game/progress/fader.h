#pragma once
// The room-change fader oTransicao: whoever changes the room creates one and
// names the destination in the global targetRoom. It darkens the GUI layer,
// holds at black (every other instance deactivated) until its alarm frees
// it, drawing the destination's title card over the black (a level's world
// and level lines slide in, stay and leave; a card's destination holds the
// switch until three seconds after the start), switches the room, lightens again in the destination, hands the
// controls back and destroys itself. It fades the music out at the start of
// a change made in play until level 2 is open, and brings it back at the end.

#include "game/link/game_code.h"

namespace game {

// The one pattern of a room change: a new fader at (0, 0), then the global
// targetRoom. The new fader, or null when it could not be made.
CInstance* RequestRoomChange(Code& c, int room);

void Transicao_Create(CInstance* self, CInstance* other);
void Transicao_Alarm0(CInstance* self, CInstance* other);
void Transicao_Alarm1(CInstance* self, CInstance* other);
void Transicao_Draw(CInstance* self, CInstance* other);
void Transicao_DrawGUI(CInstance* self, CInstance* other);

}  // namespace game

#pragma once
// The level exit oPortal. The hero's touch ends the level: the portal spins
// twice through its frames and rests, the music fades for the success
// jingle, the play clock stops, the play time and the room's best time are
// saved, a second later the level is recorded as finished (scr_salva_fase),
// and five seconds after the touch (ten in the last room) the game moves on:
// to the world map after level 1's first completion, to one of the two
// endings, or to the level-won overlay oVenceu.

#include "game/link/game_code.h"

namespace game {

void Portal_Create(CInstance* self, CInstance* other);
void Portal_Collision(CInstance* self, CInstance* other);
void Portal_Alarm0(CInstance* self, CInstance* other);
void Portal_Alarm1(CInstance* self, CInstance* other);
void Portal_AnimationEnd(CInstance* self, CInstance* other);
void Portal_Draw(CInstance* self, CInstance* other);

}  // namespace game

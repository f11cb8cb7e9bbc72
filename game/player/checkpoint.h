#pragma once
// The checkpoint flag oCheckPoint. The first time the hero runs through it
// (after the game's first room change) it becomes the room's active
// checkpoint: its id, position and room go to the globals the hero starts
// from after a death, the hero's hearts, coins and costume and the play time
// are saved, the level time is carried over, and "Checkpoint!" floats up
// from it. Every step it shows the active frame when it is the active one.

#include "game/link/game_code.h"

namespace game {

void CheckPoint_Create(CInstance* self, CInstance* other);
void CheckPoint_Step(CInstance* self, CInstance* other);
void CheckPoint_Draw(CInstance* self, CInstance* other);

}  // namespace game

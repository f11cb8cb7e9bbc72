#pragma once
// The creation code of the game's 78 rooms, run each time a room is built,
// with a temporary instance as self and other. Every room but the first
// flushes the texture cache while the global limpaTextura is on (which no
// code of the game turns on); the first applies the stored options; the
// credits report that they were watched; the inventory, memory-game and
// casino rooms pause the game world.

#include "game/link/game_code.h"

namespace game {

void Room_Intro_Create(CInstance* self, CInstance* other);
void Room_Credits_Create(CInstance* self, CInstance* other);
// The flush every routine but the first runs first.
void Room_CommonRule(Code& c);

// Room r's routine for the rooms that only flush, and for the three that
// pause the world.
template <int Room>
void Room_Flush_Create(CInstance* self, CInstance* other)
{
    Code c(code::kFirstRoomCode + Room, self, other);
    Room_CommonRule(c);
}

template <int Room>
void Room_Pause_Create(CInstance* self, CInstance* other)
{
    Code c(code::kFirstRoomCode + Room, self, other);
    Room_CommonRule(c);
    c.Line(2).Set(Global::paused, 1);
}

}  // namespace game

#pragma once
// scr_pause: one call freezes a running level and the next unfreezes it,
// acting as the calling instance (the level's pause overlay) and only while
// the player's input is enabled. Freezing lowers audible music and sounds
// the pause, stops the play clock, sets the day/night and weather objects
// aside, draws every visible instance's Draw event into a snapshot surface
// of the view's size (the view's corner at its origin) kept in the caller's
// sprite, and deactivates every instance but the caller, the screen
// controller and the play clock. Unfreezing undoes each step and restarts
// the clock's one-second alarm. A caller without a menu of its own
// (menuInsidePause 0) gets the separate pause menu while frozen.

#include "game/link/game_code.h"
#include "runner/object/compiled_game_link.h"

namespace game {

// A snapshot the caller still holds, freed (the ways from a paused level to
// the world map end the pause without resuming it).
void FreeSnapshot(CInstance* self, CInstance* other);
// Frees the snapshot a pause left behind when its room ended while paused
// (a restart from the pause menu), once the next room's pause object starts.
void FreeStaleSnapshot(Code& c);

RValue& Script_scr_pause(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

}  // namespace game

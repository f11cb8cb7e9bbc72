#pragma once
// The game's one answer to a pad that came or went (the asynchronous system
// event): while the carrier's ligaDetectaControle is on it logs "Event = "
// with the event's type and "Pad = " with its slot, and gives a newly found
// pad the game's dead zone (0.5) and button threshold (0.1). Every object
// with an asynchronous system event calls it with itself as self.

#include "game/link/game_code.h"

namespace game {

void GamepadHotPlug(Code& c);

}  // namespace game

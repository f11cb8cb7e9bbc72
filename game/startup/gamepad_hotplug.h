#pragma once
// The gamepad set-up that every carrier's Create runs for the slot it reads,
// and the one hot-plug handler that their asynchronous system events run:
// two debug lines, and a newly found pad gets the game's dead zone and
// button threshold. The handler never changes the slot the carrier reads.

#include "game/link/game_code.h"

namespace game {

inline constexpr double kAxisDeadzone = 0.5;
inline constexpr double kButtonThreshold = 0.1;

// ligaDetectaControle = 1, pad = 0 on Windows else 1, and that pad's dead
// zone and threshold.
void GamepadSetUp(Code& c);
// The handler body, for the instance running c.
void GamepadHotPlug(Code& c);
// The debug output's line for a value (show_debug_message).
void DebugMessage(const Value& text);

}  // namespace game

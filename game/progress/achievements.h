#pragma once
// Granting an achievement and posting to a leaderboard, as every part of the
// game does it: on Android through the mobile achievement service when it is
// available, on Windows through Steam unless Steam already reports the
// achievement unlocked; other platforms grant and post nothing.

#include "game/link/game_code.h"

namespace game {

void GrantAchievement(Code& c, const char* steamName, const char* mobileId);
// Leaderboards exist on Android only.
void PostLeaderboard(Code& c, const char* board, const Value& value);

}  // namespace game

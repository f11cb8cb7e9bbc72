#pragma once
// scr_salva_fase, run when a level is won (by the level exit and the
// bosses): the completion sent to analytics, a new best score kept, the
// coin total posted, and, when the room is a level, its status set to
// finished and the next level opened in the save file with the hero's
// hearts and coins and the level's achievement granted; then the checkpoint
// is forgotten and the costume saved.

#include <string>

#include "runner/object/compiled_game_link.h"

namespace game {

RValue& Script_scr_salva_fase(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

// The level number of a room name: "room_level0" to "room_level49" give 0
// to 49, "room_level_final" 50; any other name -1.
int LevelNumber(const std::string& roomName);

}  // namespace game

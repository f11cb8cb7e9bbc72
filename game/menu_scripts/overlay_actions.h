#pragma once
// The action scripts of the level's overlays, run as the overlay on the
// entry in its mpos (truncated to a whole number; an unlisted entry does
// nothing), each returning 0:
//
// - scr_menu_pause: resume, restart the level, back to the world map (the
//   play time kept), sound, language, the help pages, and on the mobile
//   families the leaderboards and achievements.
// - scr_menu_venceu: the next level, replay, the world map, and the bonus
//   stage this completion opened (marked entered in the save file).
//
// LeaveForMap is the common end of every way from a level to the world
// map: the day/night and weather flags from the saved options, the two
// ambience objects made when none is active, and a fade to room_map1.

#include "game/link/game_code.h"

namespace game {

RValue& Script_scr_menu_pause(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_menu_venceu(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

// With click, the menu click just before the fade starts.
void LeaveForMap(Code& c, bool click);

}  // namespace game

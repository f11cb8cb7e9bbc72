#pragma once
// The three scripts that end a stay in a room and ask the fader for the
// next: scr_death after the hero died (a restart on "normal", the game over
// on "hard"), scr_recomeca_fase for a restart from the menus (the play time
// and the hearts kept), and scr_proximo for the next room of the room
// order (the credits after the last). Each returns 0.

#include "game/link/game_code.h"

namespace game {

RValue& Script_scr_death(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_recomeca_fase(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_proximo(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

}  // namespace game

#pragma once
// Starting a run from the title, wiping the progress, and the end of a
// hard-mode run:
//
// - scr_inicia settles the day/night and weather flags from the save file,
//   makes sure the two persistent ambience objects exist and fades to the
//   world map when a game is under way ([Levels] Level2 at 1 or more), else
//   to the difficulty choice.
// - scr_recomeca deletes the save file, writes back only the kept keys,
//   puts the run's globals back to a new game and fades to the difficulty
//   choice. When the file cannot be deleted nothing is written back and the
//   old progress stays; the rest of the reset happens all the same.
// - scr_game_over wipes like the reset but stays in the room and raises the
//   game-over overlay.
// - scr_questao_recomeca asks the reset question and resets on yes.
//
// The first two act only once the title screen has been reached.

#include "runner/object/compiled_game_link.h"

namespace game {

RValue& Script_scr_inicia(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_recomeca(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_game_over(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_questao_recomeca(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

}  // namespace game

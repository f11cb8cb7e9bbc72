#pragma once
// scr_menu_idioma: the language menu's choice. Entry 0 (English) or 1
// (Portuguese) of the caller's mpos sets the global idioma, records it with
// idiomaSelecionado "true" in the save file and leaves for the title through
// the fader (its id in the caller's i).

#include "runner/object/compiled_game_link.h"

namespace game {

RValue& Script_scr_menu_idioma(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

}  // namespace game

#pragma once
// The entry lists of the title, options and pause menus: each writes the
// caller's menu (one button sprite per entry number, in entry order, by the
// global idioma) and auxRedesSociais (the first entry of the icon row).
// Mobile platforms add their entries last; a language other than "ingles"
// or "portugues" writes no entry. The array is never shortened, so a
// rebuild in the other language overwrites the same entries.

#include "runner/object/compiled_game_link.h"

namespace game {

RValue& Script_scr_menu_principal_entradas(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_menu_options_entradas(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_menu_pause_entradas(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

}  // namespace game

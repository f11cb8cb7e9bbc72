#pragma once
// The player's option switches: each flips one option, applies it at once,
// stores it in [preferencias] of the save file and, as a rule, clicks. The
// stored key is the truth for quality and details: a press re-reads it and
// writes the flipped value back. Sound pauses or resumes every sound;
// language rebuilds the open menu's entry list. The day/night and weather
// switches act only while the game is paused.

#include "runner/object/compiled_game_link.h"

namespace game {

RValue& Script_scr_som(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_idioma(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_qualidade(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_efeitos(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_ciclo_temporal(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_clima_dinamico(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

}  // namespace game

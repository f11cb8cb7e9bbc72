#pragma once
// The action scripts of the title menu, the options menu, the two
// confirmation dialogs, the difficulty choice, the credits and the help
// pages. Each runs as the menu instance that called it, acts on the entry
// number in its mpos (truncated to a whole number; an unlisted number does
// nothing) and returns 0. The dialogs' scripts act only while their flag is
// set.

#include "runner/object/compiled_game_link.h"

namespace game {

// The web pages the title menu's social entry and the exit dialog's rate
// entry open; fixed addresses, never built from input.
inline constexpr const char* kSocialPage = "https://twitter.com/zorbitgame";
inline constexpr const char* kStorePage = "https://store.steampowered.com/search/?term=Zorbit";

RValue& Script_scr_menu_principal(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_menu_options(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_menu_confirma_saida(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_menu_confirma_recomeco(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_menu_dificuldade(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_menu_creditos(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_menu_como_jogar(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_exit_game(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

}  // namespace game

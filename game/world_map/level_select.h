#pragma once
// The world map's level select oMenuFases: made by the map camera, it reads
// the 61 positions' coordinates from their markers and their states from the
// save file, starts the map cursor on the last position played (or the
// furthest open one), then each step moves the selection one position along
// the path by keys, d-pad or stick (locked levels and castles refuse it),
// confirms the selected position, aims the cursor at it and hands the view
// back to following the cursor after a move. scr_menu_fases enters the
// confirmed position.

#include "game/link/game_code.h"

namespace game {

RValue& Script_scr_menu_fases(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

void MenuFases_Create(CInstance* self, CInstance* other);
void MenuFases_Step(CInstance* self, CInstance* other);
void MenuFases_SystemEvent(CInstance* self, CInstance* other);
void MenuFases_Draw(CInstance* self, CInstance* other);
void MenuFases_DrawGUI(CInstance* self, CInstance* other);

}  // namespace game

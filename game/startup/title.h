#pragma once
// The title screen's controller oTitle: on creation it loads the saved
// state the game works from (difficulty, hearts and their maximum, best
// score, hero, inventory), repairing the hearts against their maximum and
// the best score against the high-score table in the save file, and makes
// the title and options menus. Each step it bobs the logo, scrolls the
// three front layers and opens the exit dialog on a back input while no
// menu or dialog is open; it draws the logo above every layer.

#include "runner/object/compiled_game_link.h"

namespace game {

void Title_Create(CInstance* self, CInstance* other);
void Title_Alarm1(CInstance* self, CInstance* other);
void Title_Step(CInstance* self, CInstance* other);
void Title_SystemEvent(CInstance* self, CInstance* other);
void Title_DrawGUI(CInstance* self, CInstance* other);

}  // namespace game

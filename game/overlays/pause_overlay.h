#pragma once
// The level's pause overlay oPause. Enter or the pad's start toggles the
// pause (scr_pause, with this instance as the caller); Escape, Backspace or
// the pad's select leaves for the world map at any time, after the full
// play-time record. While paused it draws the frozen level's snapshot, a
// black box that fades in and the caption, and once the fade is complete it
// runs its own pause menu (entries of scr_menu_pause_entradas, actions of
// scr_menu_pause) over the shared overlay machine, whose accept keys here
// are Space and the pad's A. Its hit instances go once the level runs again.
// While the help pages are open it reads no input and draws nothing.

#include "runner/object/compiled_game_link.h"

namespace game {

void Pause_Create(CInstance* self, CInstance* other);
void Pause_Step(CInstance* self, CInstance* other);
void Pause_Draw(CInstance* self, CInstance* other);
void Pause_DrawGUI(CInstance* self, CInstance* other);
void Pause_SystemEvent(CInstance* self, CInstance* other);

}  // namespace game

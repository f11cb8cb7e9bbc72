#pragma once
// The game-over overlay oGameOver that the hard difficulty's game over
// raises once the progress is reset. While global perdeu is set it darkens
// the level with a box that fades in under its one button (back to the main
// menu); once the fade is complete Enter, Space, the pad's A or start, or
// the hotkey X (on release; its virtual key lies over the button) plays the
// click and fades to room_title. It writes nothing to the save file. While
// perdeu is 0 it is dormant and its hit instance goes.

#include "runner/object/compiled_game_link.h"

namespace game {

void GameOver_Create(CInstance* self, CInstance* other);
void GameOver_Step(CInstance* self, CInstance* other);
void GameOver_SystemEvent(CInstance* self, CInstance* other);
void GameOver_DrawGUI(CInstance* self, CInstance* other);

}  // namespace game

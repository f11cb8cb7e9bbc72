#pragma once
// The picture pages that explain the game, both drawn from the sub-images
// of sTelaAjuda (English on even, Portuguese on odd ones): the help screen
// oTelaAjuda that the options and pause menus open over themselves, and the
// tutorial oTelaTutorial of room_tutorial before the first level. Both pick
// three pages by the saved language and the platform and leaf through them
// in a circle; the help screen closes on a released back input, the
// tutorial leaves for level 1 when the player goes on past its last page.

#include "game/link/game_code.h"

namespace game {

void TelaAjuda_Create(CInstance* self, CInstance* other);
void TelaAjuda_Step(CInstance* self, CInstance* other);
void TelaAjuda_DrawGUI(CInstance* self, CInstance* other);
void TelaAjuda_SystemEvent(CInstance* self, CInstance* other);

void TelaTutorial_Create(CInstance* self, CInstance* other);
void TelaTutorial_Alarm0(CInstance* self, CInstance* other);
void TelaTutorial_GlobalLeftPress(CInstance* self, CInstance* other);
void TelaTutorial_Step(CInstance* self, CInstance* other);
void TelaTutorial_DrawGUI(CInstance* self, CInstance* other);
void TelaTutorial_SystemEvent(CInstance* self, CInstance* other);

}  // namespace game

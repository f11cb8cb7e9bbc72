#pragma once
// The world map's input object oCamera: it makes the level select, owns the
// gamepad slot the map's panning reads, leaves for the title on a back input
// and for the inventory on the inventory input (once the cursor rests), and
// hands the view to panning by hand while the left button, a shoulder
// button, a trigger or the right stick is held.

#include "game/link/game_code.h"

namespace game {

void Camera_Create(CInstance* self, CInstance* other);
void Camera_Step(CInstance* self, CInstance* other);
void Camera_GlobalLeftHeld(CInstance* self, CInstance* other);
void Camera_GlobalLeftReleased(CInstance* self, CInstance* other);
void Camera_SystemEvent(CInstance* self, CInstance* other);
void Camera_DrawGUI(CInstance* self, CInstance* other);

}  // namespace game

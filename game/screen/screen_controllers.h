#pragma once
// The screen controllers, one in every room:
//
// - oScreenResize, the level controller: fits view 0, its port and the
//   application surface to the window at the start and whenever the window's
//   client size changes, runs the smooth camera after the hero, reads the
//   level's three special-coin flags, freezes player input until the
//   room-change fader releases it, sets up gamepad 0, draws the application
//   surface over the window after the room and, in Draw GUI, sizes the GUI
//   layer to the window with the view's scale and works out where the game
//   picture lies on it (screenLeft, screenTop, screenRight, screenBottom).
// - oScreenResizeCredits, the credits room's: the same fitting, camera,
//   gamepad set-up, post-draw and GUI sizing, no heads-up display, its close
//   button, and the back keys as the close action.
// - oScreenResizeNoControls, the rooms without the hero: fitting and post-draw
//   only, and the camera after the map cursor on the world map.
// - oControl, beside the level and credits controllers, does nothing.

#include "runner/object/compiled_game_link.h"

namespace game {

void ScreenResize_Create(CInstance* self, CInstance* other);
void ScreenResize_Step(CInstance* self, CInstance* other);
void ScreenResize_EndStep(CInstance* self, CInstance* other);
void ScreenResize_RoomStart(CInstance* self, CInstance* other);
void ScreenResize_RoomEnd(CInstance* self, CInstance* other);
void ScreenResize_AsyncSystem(CInstance* self, CInstance* other);
void ScreenResize_DrawGUI(CInstance* self, CInstance* other);
void ScreenResize_PostDraw(CInstance* self, CInstance* other);

void ScreenResizeCredits_Create(CInstance* self, CInstance* other);
void ScreenResizeCredits_Step(CInstance* self, CInstance* other);
void ScreenResizeCredits_EndStep(CInstance* self, CInstance* other);
void ScreenResizeCredits_RoomStart(CInstance* self, CInstance* other);
void ScreenResizeCredits_AsyncSystem(CInstance* self, CInstance* other);
void ScreenResizeCredits_DrawGUI(CInstance* self, CInstance* other);
void ScreenResizeCredits_PostDraw(CInstance* self, CInstance* other);

void ScreenResizeNoControls_Create(CInstance* self, CInstance* other);
void ScreenResizeNoControls_Step(CInstance* self, CInstance* other);
void ScreenResizeNoControls_EndStep(CInstance* self, CInstance* other);
void ScreenResizeNoControls_RoomStart(CInstance* self, CInstance* other);
void ScreenResizeNoControls_PostDraw(CInstance* self, CInstance* other);

void Control_Create(CInstance* self, CInstance* other);
void Control_Step(CInstance* self, CInstance* other);
void Control_DrawGUI(CInstance* self, CInstance* other);

}  // namespace game

#pragma once
// The world map's hero button oEnterInventory: the chosen hero walking on
// the spot in the costume worn at the screen's lower left, the hearts in
// rows beside and above it, and until the inventory has been opened once a
// hint that tells how to open it. A left press on the hero, while the map
// lets the player move, opens the inventory room. The instance follows the
// view so that its click area lies under the hero the GUI layer draws.

#include "game/link/game_code.h"

namespace game {

void EnterInventory_Create(CInstance* self, CInstance* other);
void EnterInventory_Step(CInstance* self, CInstance* other);
void EnterInventory_LeftPressed(CInstance* self, CInstance* other);
void EnterInventory_Draw(CInstance* self, CInstance* other);
void EnterInventory_DrawGUI(CInstance* self, CInstance* other);

// Opening the inventory from the map, by the hero button or by key: the
// click, the hint on the button (when there is one) marked as seen in the
// instance and the save file, the running instance's count of visits sent
// on, then the inventory room.
void OpenInventoryFromMap(Code& c, CInstance* button);

}  // namespace game

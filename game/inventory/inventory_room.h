#pragma once
// The inventory room's controller oInventory. At creation it loads the
// thirteen slots from the save file, makes one slot button and one hidden
// hit box per slot, the two hero choosers with their hit boxes and the
// held-item object, and reads the statistics page's figures. Each step it
// moves a cursor over the slot row (mpos 0 to 12) and the chooser pair (14
// and 15; 13 is never taken), hands a confirm or a click to the selected
// button or chooser through its click flag, and on a back key returns to
// the world map. Its drawing places the buttons and hit boxes every frame,
// so the step of the room's first frame still sees them at (0, 0).

#include "game/link/game_code.h"

namespace game {

// What the inventory and the memory game do on the way back to the map,
// after their own first steps: the saved day/night and weather options
// become the switches, the two persistent ambience objects are made when
// missing, and a fader leaves for room_map1 (its salaDestino set too when
// asked).
void ReturnToMap(Code& c, bool setDestination);

// The way back asked for this step, in the inventory and the memory game
// alike: B or Select pressed on the pad slot in pad, or Escape or Backspace.
bool BackPressed(Code& c);

void Inventory_Create(CInstance* self, CInstance* other);
void Inventory_Alarm0(CInstance* self, CInstance* other);
void Inventory_Step(CInstance* self, CInstance* other);
void Inventory_SystemEvent(CInstance* self, CInstance* other);
void Inventory_Draw(CInstance* self, CInstance* other);

}  // namespace game

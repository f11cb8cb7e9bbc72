#pragma once
// The inventory's item scripts: thirteen slots of global inventory (-1 an
// empty slot, 1 to 6 an item) mirrored key by key in section "inventario"
// of the save file ("slot0" to "slot29"; 0 there is an empty slot). Every
// change to a slot changes the array first and then its key; the scripts
// keep no state of their own. Items 1 and 6 give a heart back, 2 to 5 put on
// a costume; an item that takes effect leaves its slot.

#include <string>

#include "game/link/game_code.h"

namespace game {

namespace save {
class SaveFile;
}

// Item ids.
inline constexpr int kItemOrange = 1, kItemMonkey = 2, kItemTurtle = 3, kItemTiger = 4, kItemBee = 5, kItemApple = 6;
// The slots in use and the keys the save file has for them.
inline constexpr int kInventorySlots = 13;
inline constexpr int kInventoryKeys = 30;

// An element of the global array (a read past its end is the value layer's
// runtime error, as in any script), and its assignment (which grows it).
Value InventoryAt(int slot);
void SetInventoryAt(int slot, const Value& item);

// Every slot key of the save file into the running instance's carregaItem
// array (0 for a key the file lacks), and a saved slot as the global array
// holds it (0 in the file is an empty slot, -1 in the array).
void ReadSavedSlots(Code& c, save::SaveFile& file);
Value ItemOfSaved(const Value& saved);

// The costume an item puts on ("power1" to "power4"), or null for an item
// that is no costume.
const char* CostumeOfItem(int item);

RValue& Script_scr_itempickup(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_itempickup_slot(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_itemdrop(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_itemdrop_slot(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_scr_itemcheck(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

}  // namespace game

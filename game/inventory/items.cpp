/*
 * Stores items in the slots of a global array, finds them, uses them and removes them, and answers
 * each script call with 1 or 0. Arguments come in through Argument and Whole, slots are compared
 * through Empty or SameValue, and a change goes through SetInventoryAt and then SaveSlot, so -1 in
 * memory pairs with 0 on disk. Using an item first changes and saves the lives or the costume, and
 * only then is its slot emptied.
 */
#include "game/inventory/items.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "game/menus/menu_machine.h"
#include "game/progress/save_file.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/variable_access.h"
#include "runner/script/variable_registry.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace sound = game_assets::sound;
namespace sprite = game_assets::sprite;

constexpr int kInventoryId = VARIABLE_ID_BASE + static_cast<int>(Global::inventory);

// One row ties an item id to the costume name kept in playerPoweredUp. UseCostume and
// CostumeOfItem both read the pairing from here; item 3, for example, gives "power4" and item 4
// gives "power2".
struct Costume {
    int item;
    const char* name;
    // Hero 0's walking figure in it, shown by the hero-0 chooser.
    int walking;
};
// The costume numbers do not follow the item ids.
constexpr Costume kCostumes[] = {
    {kItemMonkey, "power1", sprite::sPlayerMacacoAndando},
    {kItemTurtle, "power4", sprite::sPlayerTartarugaAndando},
    {kItemTiger, "power2", sprite::sPlayerTigreAndando},
    {kItemBee, "power3", sprite::sPlayerAbelhaAndando},
};

// An argument the caller left out, or passed as null, becomes a default Value, so args is never
// read past argc.
Value Argument(int argc, RValue** args, int n)
{
    return n < argc && args[n] != nullptr ? Value::Of(*args[n]) : Value();
}

// A slot or item argument as a whole number, truncated toward zero.
int Whole(const Value& value)
{
    const double number = value.Real();
    // The range test comes before the cast because converting a double that does not fit an int is
    // undefined. 2.9 gives 2 and -1.5 gives -1, while infinity or 3e9 gives 0.
    if (!std::isfinite(number) || std::fabs(number) > 2e9) return 0;
    return static_cast<int>(std::trunc(number));
}

RValue& Answer(RValue& result, bool done)
{
    // What the result held before is released first, since the assignment below overwrites it. The
    // same reference is returned, so a script can finish with one return.
    RValue_Release(&result);
    result = RValue_MakeReal(done ? 1 : 0);
    return result;
}

// An empty slot holds a number equal to -1.
bool Empty(const Value& slot) { return slot.Equals(-1); }

// The value layer's equality: numbers within the tolerance, texts byte by
// byte, and a number never equals a text.
bool SameValue(const Value& a, const Value& b)
{
    if (a.IsNumber() && b.IsNumber()) return a.Equals(b.Real());
    if (a.IsString() && b.IsString()) return a.Text() == b.Text();
    return false;
}

// The one write of a slot's key; a slot past the save file's keys keeps
// its change in memory only.
void SaveSlot(Code& c, int slot, double value)
{
    if (slot < 0 || slot >= kInventoryKeys) return;
    save::SaveFile(c).WriteReal(save::kInventario, save::SlotKey(slot).c_str(), value);
}

void PlayIfAudible(Code& c, int sound)
{
    // The effect follows the music: it sounds only while the musica track is playing and not
    // paused. The second test is needed because audio_is_playing stays true for a paused sound.
    const Value track = c.Global(Global::musica);
    if (c.Call(Fn::audio_is_playing, track).IsTrue() && !c.Call(Fn::audio_is_paused, track).IsTrue())
        c.Discard(Fn::audio_play_sound, sound, 0, 0);
}

// Counts the whole indices below maxItens within the tolerance: 13 gives 13, and 12.5 also gives
// 13.
int SlotCount(const Code& c) { return static_cast<int>(std::ceil(c.Global(Global::maxItens).Real() - kEpsilon)); }

bool UseHeart(Code& c)
{
    const double lives = c.Get(Builtin::lives).Real();
    // At full lives nothing changes and the false answer keeps the item in its slot. With 3 lives
    // of 5 the count becomes 4 and is saved.
    if (!(lives < c.Global(Global::maxHearts).Real() - kEpsilon)) return false;
    c.Set(Builtin::lives, lives + 1);
    save::SaveFile(c).Write(save::key::hearts, c.Get(Builtin::lives));
    return true;
}

bool UseCostume(Code& c, const Costume& costume)
{
    // Putting on the costume already worn is refused, so the item is not used up for nothing.
    if (c.Global(Global::playerPoweredUp).Is(costume.name)) return false;
    const int hero = Whole(c.Global(Global::player));
    // Heroes 1 and 2 still get the costume name below, but the choosers' sprite is left alone. The
    // loop ends at the first null, so a room without choosers is fine.
    if (hero != 1 && hero != 2) {
        for (int n = 0; CInstance* chooser = Instance_FindNth(c.Self(), c.Other(), object::oSelecionaPlayer, n); ++n)
            chooser->SetSpriteIndex(costume.walking);
    }
    c.Set(Global::playerPoweredUp, costume.name);
    save::SaveFile(c).Write(save::key::powerup, c.Global(Global::playerPoweredUp));
    return true;
}

}  // namespace

Value InventoryAt(int slot)
{
    Value value;
    Variable_GetGlobal(kInventoryId, slot, &value.Raw());
    return value;
}

void SetInventoryAt(int slot, const Value& item)
{
    // The copy supplies the mutable raw value the setter is given, leaving the caller's item
    // const.
    Value copy = item;
    Variable_SetGlobal(kInventoryId, slot, &copy.Raw());
}

void ReadSavedSlots(Code& c, save::SaveFile& file)
{
    // Reads all thirty keys, not just the thirteen slots in use. Empty slots arrive as 0 and still
    // need ItemOfSaved before they go into the global array.
    for (int k = 0; k < kInventoryKeys; ++k)
        menu::SetAt(c, Instance::carregaItem, k, file.ReadReal(save::kInventario, save::SlotKey(k).c_str(), 0));
}

Value ItemOfSaved(const Value& saved) { return saved.Equals(0) ? Value(-1) : saved; }

const char* CostumeOfItem(int item)
{
    for (const Costume& costume : kCostumes) {
        if (costume.item == item) return costume.name;
    }
    return nullptr;
}

RValue& Script_scr_itempickup(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Code c(code::cvl_Script_scr_itempickup, self, other);
    const Value item = Argument(argc, args, 0);
    c.Line(1).Set(Instance::i, 0);
    // The lowest empty slot wins, and a full inventory answers 0 without storing the item. The
    // instance's i follows the loop, so it ends at the slot taken, or at the slot count when none
    // was free.
    for (int i = 0; i < SlotCount(c); c.Set(Instance::i, ++i)) {
        c.Line(2);
        if (!Empty(InventoryAt(i))) continue;
        SetInventoryAt(i, item);
        SaveSlot(c, i, item.Real());
        return Answer(result, true);
    }
    return Answer(result, false);
}

RValue& Script_scr_itempickup_slot(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Code c(code::cvl_Script_scr_itempickup_slot, self, other);
    const Value item = Argument(argc, args, 0);
    // The slot is not checked against SlotCount, so the caller must pass an index the array has.
    const int slot = Whole(Argument(argc, args, 1));
    c.Line(1);
    if (!Empty(InventoryAt(slot))) return Answer(result, false);
    SetInventoryAt(slot, item);
    SaveSlot(c, slot, item.Real());
    return Answer(result, true);
}

RValue& Script_scr_itemdrop(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Code c(code::cvl_Script_scr_itemdrop, self, other);
    const Value item = Argument(argc, args, 0);
    const int slot = Whole(Argument(argc, args, 1));
    // Cleared before any test, so a refused call cannot leave usou set from an earlier use.
    c.Line(1).Set(Instance::usou, 0);
    c.Line(2);
    // The item is used only if the slot really holds it; a mismatch answers 0 with no sound.
    if (!SameValue(InventoryAt(slot), item)) return Answer(result, false);
    c.Line(3);
    const int id = Whole(item);
    bool used = false;
    if (id == kItemOrange || id == kItemApple) {
        used = UseHeart(c);
    } else {
        // An id that is neither a heart item nor in the table leaves used false. Naming -1 for an
        // empty slot passes the match above and ends here, with the refusal sound.
        for (const Costume& costume : kCostumes) {
            if (costume.item == id) used = UseCostume(c, costume);
        }
    }
    if (used) c.Set(Instance::usou, 1);
    c.Line(4);
    if (c.Get(Instance::usou).IsTrue()) {
        PlayIfAudible(c, sound::xItemPowerup);
        SetInventoryAt(slot, -1);
        SaveSlot(c, slot, 0);
        return Answer(result, true);
    }
    c.Line(5);
    // A refused item stays in its slot, in memory and on disk.
    PlayIfAudible(c, sound::xEnemy);
    return Answer(result, false);
}

RValue& Script_scr_itemdrop_slot(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Code c(code::cvl_Script_scr_itemdrop_slot, self, other);
    // Empties the slot whatever it holds, with no effect applied and no sound.
    const int slot = Whole(Argument(argc, args, 0));
    c.Line(1);
    if (Empty(InventoryAt(slot))) return Answer(result, false);
    c.Line(2);
    SetInventoryAt(slot, -1);
    SaveSlot(c, slot, 0);
    return Answer(result, true);
}

RValue& Script_scr_itemcheck(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args)
{
    Code c(code::cvl_Script_scr_itemcheck, self, other);
    const Value item = Argument(argc, args, 0);
    c.Line(1).Set(Instance::i, 0);
    for (int i = 0; i < SlotCount(c); c.Set(Instance::i, ++i)) {
        c.Line(2);
        // On a match i is left at the first slot holding the item. Asking for -1 tells whether an
        // empty slot exists.
        if (SameValue(InventoryAt(i), item)) return Answer(result, true);
    }
    return Answer(result, false);
}

}  // namespace game

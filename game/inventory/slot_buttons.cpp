/*
 * Draws the item in each inventory slot and the item held at the pointer. A button does its work
 * in Draw: it reads its slot, publishes the item in indItem, and then serves a pending click
 * through the item script. In both drawings -1 means no item.
 */
#include "game/inventory/slot_buttons.h"

#include <cmath>

#include "game/inventory/items.h"
#include "game/menus/menu_machine.h"

namespace game {

namespace {

namespace sprite = game_assets::sprite;

// The item number is the frame of sItens; a fraction is cut off, and a value that is no number
// falls back to frame 0.
int PictureOf(const Value& item) { return item.IsNumber() ? static_cast<int>(std::trunc(item.Real())) : 0; }

void UseItem(Code& c, const Value& item)
{
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    // The script takes pointers, so both values must stay alive in this array until the call has
    // returned.
    Value arguments[] = {item, c.Get(Instance::slot)};
    RValue* args[] = {&arguments[0].Raw(), &arguments[1].Raw()};
    Script_scr_itemdrop(c.Self(), c.Other(), result, 2, args);
    RValue_Release(&result);
}

}  // namespace

void InvButton_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInvButton_Create_0, self, other);
    c.Line(1).Set(Instance::click, 0);
    c.Line(2).Set(Instance::indItem, 0);
}

void InvButton_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInvButton_Draw_0, self, other);
    c.Line(1);
    const Value item = InventoryAt(static_cast<int>(std::trunc(c.Get(Instance::slot).Real())));
    c.Line(2).Set(Instance::indItem, item);
    c.Line(3);
    if (c.Get(Instance::click).IsTrue()) {
        if (!item.Equals(-1)) UseItem(c, item);
        // Cleared for an empty slot too, so a click there does not wait and use an item that
        // arrives later.
        c.Set(Instance::click, 0);
    }
    c.Line(4);
    // The picture of the value taken before a use: an item used now still shows in this frame.
    if (!item.Equals(-1))
        menu::DrawSprite(sprite::sItens, PictureOf(item), X(c), Y(c));
}

void SelecionaItem_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oSelecionaItem_Draw_0, self, other);
    c.Line(1);
    const Value item = c.Global(Global::mouseItem);
    c.Line(2);
    if (item.Equals(-1)) return;
    // The instance itself moves to the pointer, and the picture is drawn at its new position.
    c.Set(Builtin::x, c.Get(Builtin::mouse_x));
    c.Set(Builtin::y, c.Get(Builtin::mouse_y));
    menu::DrawSprite(sprite::sItens, PictureOf(item), X(c), Y(c));
}

}  // namespace game

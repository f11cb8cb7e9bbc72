#pragma once
// The inventory room's slot buttons (oInvButton, one per slot: the item's
// picture where the controller's drawing put it, and the item used when the
// controller clicks it) and the held-item picture (oSelecionaItem, drawn at
// the pointer while global mouseItem holds an item). A button keeps the id
// it saw in its last draw in indItem, which the page's description reads.

#include "game/link/game_code.h"

namespace game {

void InvButton_Create(CInstance* self, CInstance* other);
void InvButton_Draw(CInstance* self, CInstance* other);
void SelecionaItem_Draw(CInstance* self, CInstance* other);

}  // namespace game

#pragma once
// Two room-change effects the game keeps but never creates, and the tile of
// one of them: oTransicaoANTIGA fades the screen to white, changes the room
// and fades back in the new room (it is persistent); oTransicaoQUAD covers
// the screen column by column with oObjetoTransicao tiles of 64 pixels and
// changes the room under them, destroying itself in the same step. Both go
// to the room in the global targetRoom.

#include "runner/object/compiled_game_link.h"

namespace game {

void TransicaoANTIGA_Create(CInstance* self, CInstance* other);
void TransicaoANTIGA_Draw(CInstance* self, CInstance* other);
void TransicaoQUAD_Create(CInstance* self, CInstance* other);
void TransicaoQUAD_Step(CInstance* self, CInstance* other);
void ObjetoTransicao_Create(CInstance* self, CInstance* other);
void ObjetoTransicao_Step(CInstance* self, CInstance* other);
void ObjetoTransicao_DrawGUI(CInstance* self, CInstance* other);

}  // namespace game

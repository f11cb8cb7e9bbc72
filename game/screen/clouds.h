#pragma once
// The sky decor the rooms place:
//
// - oNuvens, a cloud behind the level that picks its frame, size (which is
//   also its opacity), mirroring and drift once, and turns back whenever its
//   x lies beyond the room's left or right edge.
// - oRaiosDeSol, sun rays pinned to view 0's top-left corner, and
//   oRaiosDeSolAgua, underwater light that follows the view sideways at its
//   placed height; both are visual details and remove themselves when the
//   details are off as they are created.

#include "runner/object/compiled_game_link.h"

namespace game {

void Nuvens_Create(CInstance* self, CInstance* other);
void Nuvens_Step(CInstance* self, CInstance* other);

void RaiosDeSol_Create(CInstance* self, CInstance* other);
void RaiosDeSol_Step(CInstance* self, CInstance* other);
void RaiosDeSolAgua_Create(CInstance* self, CInstance* other);
void RaiosDeSolAgua_Step(CInstance* self, CInstance* other);

}  // namespace game

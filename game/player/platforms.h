#pragma once
// Platforms: invisible children of the solid block oWall that switch their
// own collision mask every step, solid only while the hero's feet are level
// with or above their top edge and down is not held, so the hero jumps up
// through them, stands on them and drops through them. The moving platform
// travels from wall to wall, carries a hero standing on it by putting its
// step's motion into the hero's hspCarry, and drags its visual along. What
// the player sees of the special and moving platforms is oPlataformaObjeto.

#include "game/link/game_code.h"

namespace game {

void Plataforma_Create(CInstance* self, CInstance* other);
void Plataforma_Step(CInstance* self, CInstance* other);
void Plataforma_Draw(CInstance* self, CInstance* other);
void PlataformaEspecial_Create(CInstance* self, CInstance* other);
void PlataformaEspecial_Step(CInstance* self, CInstance* other);
void PlataformaEspecial_Draw(CInstance* self, CInstance* other);
void PlataformaANTIGO_Create(CInstance* self, CInstance* other);
void PlataformaANTIGO_Step(CInstance* self, CInstance* other);
void PlataformaANTIGO_Draw(CInstance* self, CInstance* other);
void PlataformaANTIGA_Create(CInstance* self, CInstance* other);
void PlataformaANTIGA_Step(CInstance* self, CInstance* other);
void PlataformaANTIGA_Draw(CInstance* self, CInstance* other);
void PlataformaMovelHorizontal_Create(CInstance* self, CInstance* other);
void PlataformaMovelHorizontal_Step(CInstance* self, CInstance* other);
void PlataformaMovelHorizontal_Draw(CInstance* self, CInstance* other);
void PlataformaMovelHorizontalANTIGO_Create(CInstance* self, CInstance* other);
void PlataformaMovelHorizontalANTIGO_Step(CInstance* self, CInstance* other);
void PlataformaMovelHorizontalANTIGO_Draw(CInstance* self, CInstance* other);
void PlataformaObjeto_Create(CInstance* self, CInstance* other);
void PlataformaObjeto_Draw(CInstance* self, CInstance* other);

// The dust puff of a landing: follows the hero sideways and goes at the end
// of its animation. The water volume oWater does nothing itself.
void Poeira_Create(CInstance* self, CInstance* other);
void Poeira_Step(CInstance* self, CInstance* other);
void Poeira_AnimationEnd(CInstance* self, CInstance* other);
void Water_Create(CInstance* self, CInstance* other);

}  // namespace game

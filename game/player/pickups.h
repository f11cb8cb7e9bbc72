#pragma once
// The things the hero picks up in a level:
//
// - coins oMoeda: the hero's collision with one counts it in the global
//   moedas (with the coin-count achievements), and the coin loses its sprite
//   and mask, shows a rising "+1" and removes itself a second later;
// - the three special coins of a level: taking one records it at once under
//   the level room's section of the save file and in the game-wide count
//   [desbloqueaveis] TotalMoedaEspecial, and marks it on the HUD; one taken
//   before removes itself at creation;
// - the four costume power-ups: the hero takes the costume's movement values
//   and sprite, global playerPoweredUp names it, and a costume banner rises
//   over the hero until the pickup removes itself three seconds later.
//
// Every pickup ignores the hero while a room-change fader exists. Each has a
// one-shot sparkle (made only with visual details on) that plays its
// animation once and removes itself.

#include "game/link/game_code.h"

namespace game {

void Moeda_Create(CInstance* self, CInstance* other);
void Moeda_Alarm0(CInstance* self, CInstance* other);
void Moeda_Draw(CInstance* self, CInstance* other);
// Self is the hero, other the coin.
void Player_CollisionMoeda(CInstance* self, CInstance* other);

void MoedaEspecialPrimeira_Create(CInstance* self, CInstance* other);
void MoedaEspecialPrimeira_Collision(CInstance* self, CInstance* other);
void MoedaEspecialSegunda_Create(CInstance* self, CInstance* other);
void MoedaEspecialSegunda_Collision(CInstance* self, CInstance* other);
void MoedaEspecialTerceira_Create(CInstance* self, CInstance* other);
void MoedaEspecialTerceira_Collision(CInstance* self, CInstance* other);

void PowerUp_Create(CInstance* self, CInstance* other);
void PowerUp_Alarm0(CInstance* self, CInstance* other);
void PowerUp_Collision(CInstance* self, CInstance* other);
void PowerUp_Draw(CInstance* self, CInstance* other);
void PowerUp2_Create(CInstance* self, CInstance* other);
void PowerUp2_Alarm0(CInstance* self, CInstance* other);
void PowerUp2_Collision(CInstance* self, CInstance* other);
void PowerUp2_Draw(CInstance* self, CInstance* other);
void PowerUp3_Create(CInstance* self, CInstance* other);
void PowerUp3_Alarm0(CInstance* self, CInstance* other);
void PowerUp3_Collision(CInstance* self, CInstance* other);
void PowerUp3_Draw(CInstance* self, CInstance* other);
void PowerUp4_Create(CInstance* self, CInstance* other);
void PowerUp4_Alarm0(CInstance* self, CInstance* other);
void PowerUp4_Collision(CInstance* self, CInstance* other);
void PowerUp4_Draw(CInstance* self, CInstance* other);

// The sparkles: oPegaMoeda, oPegaMoedaEspecial, oPegaPowerUp to oPegaPowerUp4.
void PegaMoeda_Create(CInstance* self, CInstance* other);
void PegaMoeda_AnimationEnd(CInstance* self, CInstance* other);
void PegaMoedaEspecial_Create(CInstance* self, CInstance* other);
void PegaMoedaEspecial_AnimationEnd(CInstance* self, CInstance* other);
void PegaPowerUp_Create(CInstance* self, CInstance* other);
void PegaPowerUp_AnimationEnd(CInstance* self, CInstance* other);
void PegaPowerUp2_Create(CInstance* self, CInstance* other);
void PegaPowerUp2_AnimationEnd(CInstance* self, CInstance* other);
void PegaPowerUp3_Create(CInstance* self, CInstance* other);
void PegaPowerUp3_AnimationEnd(CInstance* self, CInstance* other);
void PegaPowerUp4_Create(CInstance* self, CInstance* other);
void PegaPowerUp4_AnimationEnd(CInstance* self, CInstance* other);

}  // namespace game

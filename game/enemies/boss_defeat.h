#pragma once
// What the first three bosses share: the reaction to the hero landing on
// them (a hit while energy is left, with four seconds of recovery; the
// defeat once it is spent, with the score, the reward notice, the heart
// bonus, the level's best time and play time saved and the alarms that end
// the level), the way each throws the hero, the hero hurt by a boss's touch
// (the common hurt with the boss's throw and its own screen shake), and the
// view shake every boss and tentacle plays out each step.

#include "game/link/game_code.h"

namespace game::enemies {

enum class Boss { Frog = 1, Eagle = 2, Octopus = 3 };

// The level's boss is beaten: global ganhou is true.
bool Won(const Code& c);

// The hero landed on the boss running c: the hit when energia is at least
// 1, else the defeat (nothing at all while the boss recovers).
void StompBoss(Code& c, Boss boss);

// Every hero thrown at its own jump speed: away from the boss on both axes
// (frog and eagle; equal coordinates count as right and below), or up and
// to the left wherever it is (octopus). No alarms.
void ThrowHero(Code& c, Boss boss);

// The hero hurt by the boss's touch: the common hurt (a life lost, or the
// game over) with the boss's throw in place of the knock-back and
// shakeBoss = 30 in place of the camera shake; at the game over the hero is
// thrown as well.
void BossHurtHero(Code& c, Boss boss);

// randomize, then view 0 moved by round(random(a) + random(-a)) on each
// axis with fresh draws, and the amplitude (an instance variable of self)
// multiplied by 0.9.
void ShakeView(Code& c, Instance amplitude);

}  // namespace game::enemies

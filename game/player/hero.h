#pragma once
// The hero oPlayer. Its Create reads the hero's progress from the save file
// and sets the costume's and the level's constants; its Step runs, every
// frame and in a fixed order, the blocks that turn the input into motion:
// input, water, acceleration, gravity and jumps, ladders, the collisions
// with the level's walls (oWall and its platform children) and the bear's
// paws, the sprite, and the two ways of losing a level (falling out of the
// room, lava). Its alarms end the hurt window, blink, allow skipping the
// lost wait and hand over to the death script.

#include "game/link/game_code.h"

namespace game {

void Player_Create(CInstance* self, CInstance* other);
void Player_Alarm0(CInstance* self, CInstance* other);
void Player_Alarm1(CInstance* self, CInstance* other);
void Player_Alarm2(CInstance* self, CInstance* other);
void Player_Alarm3(CInstance* self, CInstance* other);
void Player_Alarm4(CInstance* self, CInstance* other);
void Player_Step(CInstance* self, CInstance* other);
void Player_AsyncSystem(CInstance* self, CInstance* other);
void Player_Draw(CInstance* self, CInstance* other);

// The sprite of a state for the chosen hero (0, 1 or 2) and costume word
// index (0 none, 1 monkey, 2 tiger, 3 bee, 4 turtle); -1 when the game has
// no such sprite (hero 2's costumes, double jump, lost and won).
enum class HeroState { Idle, Walking, Crouching, Swimming, Climbing, Rising, Falling, DoubleJump, Lost, Won, kCount };
int HeroSprite(int hero, int costume, HeroState state);

}  // namespace game

#pragma once
// What the five bosses, the bear's paws, the alien's weapons and the
// octopus's tentacles share: the creep of a mover up to a wall, the view-0
// jitter of a shake amplitude, the boss's flag read through its object, the
// defeat's score and play-time bookkeeping and the way out of a won room.

#include "game/link/game_code.h"

class CInstance;

namespace game::bosses {

// acertouChefe of the boss object's first instance (0 when there is none).
bool BossHit(Code& c, int bossObject);

// While the mover does not meet a wall one pixel further along the axis,
// it moves one pixel (dx, dy a unit step on one axis).
void CreepToWall(Code& c, double dx, double dy);

// Step 4 of the frog's and the eagle's step: with a wall within hsp on the
// side s names (-1 left, +1 right), self creeps up to it and hsp becomes 0.
void StopAtWall(Code& c, double side);
// The vertical move of the frog and the eagle: with a wall within vsp, self
// creeps up to it and vsp becomes 0; then y += vsp.
void MoveVertically(Code& c);

// randomize, then view 0's x and y offsets each moved by
// round(random(amplitude) + random(-amplitude)), x first.
void ShakeView(Code& c, double amplitude);

// Sound effect, and the music's fade to silence over a second, both only
// while the music is audible.
void FadeMusicAndPlay(Code& c, int sound);

// The defeat's score: the boss's points added, and a new best kept in the
// high-score table and the save file (posted on the mobile service).
void ScoreBoss(Code& c, Instance points);

// The level's best time chosen (the clock stopped), then the play-time
// record with the level's best time and the enemy count, and the enemies
// leaderboard; the final level also posts its completion time.
void DefeatPlayTime(Code& c, bool finalLevel);

// scr_salva_fase run by the instance running c: how every boss saves its
// level as finished.
void SaveLevelFinished(Code& c);

// The room order has a room after the current one.
bool HasNextRoom(Code& c);

// The mobile service's score and defeated-enemies leaderboards.
inline constexpr const char* kMobileScoreBoard = "CgkIscoreBoard0000";
inline constexpr const char* kMobileEnemiesBoard = "CgkIenemiesBoard00";

}  // namespace game::bosses

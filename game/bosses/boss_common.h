#pragma once
// What the bear, its paws, the alien and its weapons share: the current
// instance's collision tests against walls and the hero, the creep of a
// mover up to a wall, the view-0 jitter of a shake amplitude, the truth
// test of the game's flags, the boss's flag read through its object, the
// defeat's score and play-time bookkeeping and the way out of a won room.

#include "game/link/game_code.h"

class CInstance;

namespace game::bosses {

// A flag holds when its value is a number above 0.5.
bool Flag(const Value& value);
bool Flag(const Code& c, Global flag);

// place_meeting(x, y, object) of the instance running c.
bool Meets(Code& c, double x, double y, int object);

// acertouChefe of the boss object's first instance (0 when there is none).
bool BossHit(Code& c, int bossObject);

// sign(v): -1, 0 or 1.
double Sign(double v);

// While the mover does not meet a wall one pixel further along the axis,
// it moves one pixel (dx, dy a unit step on one axis).
void CreepToWall(Code& c, double dx, double dy);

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

// scr_salva_fase run by the instance running c.
void SaveLevelFinished(Code& c);

// The room order has a room after the current one.
bool HasNextRoom(Code& c);

// The mobile service's score and defeated-enemies leaderboards.
inline constexpr const char* kMobileScoreBoard = "CgkIscoreBoard0000";
inline constexpr const char* kMobileEnemiesBoard = "CgkIenemiesBoard00";

}  // namespace game::bosses

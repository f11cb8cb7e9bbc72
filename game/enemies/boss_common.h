#pragma once
// The small moves the boss objects are written with: the game's number
// tests, place_meeting, self's position and alarms, and the creep of the
// frog and the eagle up to a wall or floor one pixel at a time.

#include "game/link/game_code.h"

namespace game::enemies {

inline bool True(const Value& value) { return value.IsNumber() && value.IsTrue(); }
inline bool IsSet(const Code& c, Instance variable) { return True(c.Get(variable)); }
inline bool IsSet(const Code& c, game::Global variable) { return True(c.Global(variable)); }
inline bool Less(double a, double b) { return b - a > kEpsilon; }
inline bool Greater(double a, double b) { return a - b > kEpsilon; }
inline double Sign(double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; }

inline double Real(const Code& c, Instance variable) { return c.Get(variable).Real(); }
inline double X(const Code& c) { return c.Get(Builtin::x).Real(); }
inline double Y(const Code& c) { return c.Get(Builtin::y).Real(); }
inline double RoomSpeed(const Code& c) { return c.Get(Builtin::room_speed).Real(); }
inline void SetAlarm(Code& c, int alarm, double steps) { c.Set(Builtin::alarm, steps, alarm); }

bool Meeting(Code& c, double x, double y, int object);

// Step 4 of the frog's and the eagle's step: with a wall within hsp on the
// side s names (−1 left, +1 right), self creeps up to it and hsp becomes 0.
void StopAtWall(Code& c, double side);
// The vertical move: with a wall within vsp, self creeps up to it and vsp
// becomes 0; then y += vsp.
void MoveVertically(Code& c);

}  // namespace game::enemies

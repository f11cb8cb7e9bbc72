#pragma once
// What the ambience and decor objects share: the random draws they make
// through the runner's own irandom and choose (so their sequences are the
// built-ins'), their self-removal and the current room's name.

#include <string>

#include "game/link/game_code.h"

namespace game::ambience {

inline constexpr double kWhite = 16777215;

// irandom(n): a whole number from 0 to n, both included.
double IRandom(double n);
// choose(...) over the numbers given.
double Choose(std::initializer_list<double> values);
// randomize(): the generator reseeded from the clock.
void Randomize(Code& c);
// instance_destroy() of self; the rest of the event still runs.
void DestroySelf(Code& c);
std::string RoomName(Code& c);

}  // namespace game::ambience

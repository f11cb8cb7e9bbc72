#pragma once

#include <cstdint>

#include "runner/script/game_math.h"

namespace game::world_map {

// irandom(n): a whole number from 0 to n.
inline double WholeUpTo(int n) { return static_cast<double>(Random_RangeU64(static_cast<uint64_t>(n) + 1)); }

}  // namespace game::world_map

#pragma once
// The game's reads and writes of "an object's" variables: the first live
// instance of an object (what a read of oPlayer.x sees) and every live
// instance of it, derived objects included (what a with-block or a write
// of oScreenResize.camShake visits).

#include "game/link/game_code.h"
#include "runner/object/instance_operations.h"

namespace game {

// The first live instance of the object, or null when there is none.
inline CInstance* First(const Code& c, int target)
{
    if (!Instance_Exists(c.Self(), c.Other(), target)) return nullptr;
    return Instance_FindNth(c.Self(), c.Other(), target, 0);
}

// body(instance) for every live instance of the object, in the order a
// with-block visits them.
template <typename Body>
void EachOf(const Code& c, int target, const Body& body)
{
    const int count = Instance_TargetCount(c.Self(), c.Other(), target);
    for (int n = 0; n < count; ++n) {
        if (CInstance* instance = Instance_FindNth(c.Self(), c.Other(), target, n)) body(instance);
    }
}

}  // namespace game

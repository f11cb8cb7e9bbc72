#pragma once
// The octopus's tentacle: it sweeps from the right edge of the room to the
// left and hurts the hero it meets; while the octopus recovers, and once the
// level is won, it stops and sinks instead.

class CInstance;

namespace game {

void TentaculoPolvo_Create(CInstance* self, CInstance* other);
void TentaculoPolvo_Step(CInstance* self, CInstance* other);

}  // namespace game

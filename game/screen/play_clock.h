#pragma once
// The play clock oClock of the level and memory-game rooms: it loads the
// total play time from the save file when its room starts, takes the level
// time from the checkpoint taken in this room (else 0), and counts both
// once a second while the global contaTempo is on. It never writes the
// file: the paths that leave or fix a level store its counters. A tick that
// finds the flag off lets the clock lapse until someone re-arms alarm 0.

#include "game/link/game_code.h"

namespace game {

void Clock_Create(CInstance* self, CInstance* other);
void Clock_Alarm0(CInstance* self, CInstance* other);

// oParallax: the room's first five background slots moved by fixed
// fractions of view 0's position every step.
void Parallax_Step(CInstance* self, CInstance* other);

}  // namespace game

#pragma once
// The day/night cycle and the lamp posts.
//
// oTempo, persistent and made by the start-up and menu flows, holds the
// night's opacity `alpha` on a timetable of alarms: a day hold (alarm 0
// pending), a dusk of 0.005 a step up to nivelEscuro (alarm 0 firing every
// step), a night hold (alarm 1 pending) and a dawn back to 0 (alarm 1 every
// step). An alarm that fires while the cycle's switch is off ends the chain.
// Each frame it clears a room-sized surface to black, wipes a soft hole of
// light into it under every lamp post with the subtract blend, and lays it
// over the room at `alpha`. The surface is the room's size, so it is freed
// at room end and made anew in the first step of the next room; a surface
// found missing when drawing (lost with the device) is made again, and the
// overlay is left out while that fails.
//
// oPoste and oPoste2 draw their post and keep a glow scale that wanders
// within 2 % of 1.

#include "runner/object/compiled_game_link.h"

namespace game {

void Tempo_Create(CInstance* self, CInstance* other);
void Tempo_Alarm0(CInstance* self, CInstance* other);
void Tempo_Alarm1(CInstance* self, CInstance* other);
void Tempo_Alarm2(CInstance* self, CInstance* other);
void Tempo_RoomStart(CInstance* self, CInstance* other);
void Tempo_RoomEnd(CInstance* self, CInstance* other);
void Tempo_Draw(CInstance* self, CInstance* other);

void Poste_Create(CInstance* self, CInstance* other);
void Poste_Step(CInstance* self, CInstance* other);
void Poste_Draw(CInstance* self, CInstance* other);
void Poste2_Create(CInstance* self, CInstance* other);
void Poste2_Step(CInstance* self, CInstance* other);
void Poste2_Draw(CInstance* self, CInstance* other);

}  // namespace game

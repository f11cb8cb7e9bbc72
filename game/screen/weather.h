#pragma once
// oClima, the persistent weather controller the start-up and menu flows
// make. With random weather on it draws the state `clima` (0 clear, 1 rain,
// 2 snow) at creation and every 20 seconds, and each frame outside the intro
// and title rooms feeds the runner's rain or snow effect with one medium
// call. With random weather off and details on, eleven levels get their own
// snow flakes or rain drops, spawned on the room's top edge every frame
// (kFixedWeather), and every other room has the effect particles cleared.

#include "runner/object/compiled_game_link.h"

namespace game {

void Clima_Create(CInstance* self, CInstance* other);
void Clima_Alarm0(CInstance* self, CInstance* other);
void Clima_Draw(CInstance* self, CInstance* other);

}  // namespace game

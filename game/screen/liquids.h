#pragma once
// The animated liquids: rows of 64 x 64 surface tiles (behind the level) and
// body tiles (in front of the hero) of water, lava and syrup, all starting at
// frame 0 at half a frame a step so that every tile of a room shows the same
// frame; and the splashes the hero raises as it enters a liquid
// (oSplashWater, oSplashSoda), which play their 60 frames once and remove
// themselves at the animation's end.

#include "runner/object/compiled_game_link.h"

namespace game {

void AguaTopoAnimada_Create(CInstance* self, CInstance* other);
void AguaBaixoAnimada_Create(CInstance* self, CInstance* other);
void LavaTopoAnimada_Create(CInstance* self, CInstance* other);
void LavaBaixoAnimada_Create(CInstance* self, CInstance* other);
void CaldaTopoAnimada_Create(CInstance* self, CInstance* other);
void CaldaBaixoAnimada_Create(CInstance* self, CInstance* other);

void SplashWater_Create(CInstance* self, CInstance* other);
void SplashWater_AnimationEnd(CInstance* self, CInstance* other);
void SplashSoda_Create(CInstance* self, CInstance* other);
void SplashSoda_AnimationEnd(CInstance* self, CInstance* other);

}  // namespace game

#pragma once
// The world-2 boss, an eagle: it hovers and steers towards the hero, then
// climbs, drops to the ground (shaking the screen) and sits until it takes
// off again. Landing on it from above hits it, any other touch hurts the
// hero; the fourth landing defeats it and the level ends in the story room
// of world 2.

class CInstance;

namespace game {

void InimidoBoss2_Create(CInstance* self, CInstance* other);
void InimidoBoss2_Alarm0(CInstance* self, CInstance* other);
void InimidoBoss2_Alarm1(CInstance* self, CInstance* other);
void InimidoBoss2_Alarm2(CInstance* self, CInstance* other);
void InimidoBoss2_Alarm3(CInstance* self, CInstance* other);
void InimidoBoss2_Alarm4(CInstance* self, CInstance* other);
void InimidoBoss2_Step(CInstance* self, CInstance* other);

}  // namespace game

#pragma once
// The world-1 boss, a frog: every two seconds it turns towards the hero and
// jumps at it; landing on it from well above hits it, any other touch hurts
// the hero; the fourth landing (after three hits and their recoveries)
// defeats it, and the level ends in the story room of world 1.

class CInstance;

namespace game {

void InimigoBoss1_Create(CInstance* self, CInstance* other);
void InimigoBoss1_Alarm0(CInstance* self, CInstance* other);
void InimigoBoss1_Alarm1(CInstance* self, CInstance* other);
void InimigoBoss1_Alarm2(CInstance* self, CInstance* other);
void InimigoBoss1_Alarm3(CInstance* self, CInstance* other);
void InimigoBoss1_Alarm4(CInstance* self, CInstance* other);
void InimigoBoss1_Step(CInstance* self, CInstance* other);

}  // namespace game

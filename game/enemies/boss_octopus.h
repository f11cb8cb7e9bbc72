#pragma once
// The world-3 boss, a giant octopus: it rises to the top of the room and
// sinks back on a timer and sends a tentacle across the room every one to
// three seconds. Landing on it hits it, a touch from the side hurts the
// hero; the fourth landing defeats it and the level ends in the story room
// of world 3.

class CInstance;

namespace game {

void InimigoBoss3_Create(CInstance* self, CInstance* other);
void InimigoBoss3_Alarm0(CInstance* self, CInstance* other);
void InimigoBoss3_Alarm1(CInstance* self, CInstance* other);
void InimigoBoss3_Alarm2(CInstance* self, CInstance* other);
void InimigoBoss3_Alarm3(CInstance* self, CInstance* other);
void InimigoBoss3_Alarm4(CInstance* self, CInstance* other);
void InimigoBoss3_Step(CInstance* self, CInstance* other);

}  // namespace game

#pragma once
// The falling weather of the snowy and rainy levels, plain instances that
// the weather controller creates on the room's top edge: large and small
// snow flakes (oFlocoNeveGrande, oFlocoNevePequeno), which spin a degree a
// step and zigzag, changing sideways direction every half second, and large
// and small rain drops (oGotaChuvaGrande, oGotaChuvaPequena), which fall
// straight. Each picks its frame and scale as it is created and removes
// itself once its box has left the room. The large kinds lie in front of
// everything, the small ones behind everything.

#include "runner/object/compiled_game_link.h"

namespace game {

void FlocoNeveGrande_Create(CInstance* self, CInstance* other);
void FlocoNeveGrande_Alarm0(CInstance* self, CInstance* other);
void FlocoNeveGrande_Step(CInstance* self, CInstance* other);
void FlocoNeveGrande_OutsideRoom(CInstance* self, CInstance* other);
void FlocoNevePequeno_Create(CInstance* self, CInstance* other);
void FlocoNevePequeno_Alarm0(CInstance* self, CInstance* other);
void FlocoNevePequeno_Step(CInstance* self, CInstance* other);
void FlocoNevePequeno_OutsideRoom(CInstance* self, CInstance* other);

void GotaChuvaGrande_Create(CInstance* self, CInstance* other);
void GotaChuvaGrande_OutsideRoom(CInstance* self, CInstance* other);
void GotaChuvaPequena_Create(CInstance* self, CInstance* other);
void GotaChuvaPequena_OutsideRoom(CInstance* self, CInstance* other);

}  // namespace game

#pragma once
// The two splash rooms of the start-up: the boot object oInit with the first
// logo and its name, then the second logo and oFundoLogo2, which routes to the
// language choice or the title. Each splash leaves after four seconds, or on
// a confirm input or a left press, through the room-change fader.

#include "runner/object/compiled_game_link.h"

namespace game {

void Init_Create(CInstance* self, CInstance* other);
void Init_Alarm0(CInstance* self, CInstance* other);
void Init_Step(CInstance* self, CInstance* other);
void Init_GlobalLeftPress(CInstance* self, CInstance* other);
void Init_SystemEvent(CInstance* self, CInstance* other);
void Logo_Create(CInstance* self, CInstance* other);
void Logo_Step(CInstance* self, CInstance* other);
void Nome_Create(CInstance* self, CInstance* other);
void Nome_Step(CInstance* self, CInstance* other);
void Nome_AnimationEnd(CInstance* self, CInstance* other);
void Logo2_Create(CInstance* self, CInstance* other);
void Logo2_Step(CInstance* self, CInstance* other);
void FundoLogo2_Create(CInstance* self, CInstance* other);
void FundoLogo2_Alarm0(CInstance* self, CInstance* other);
void FundoLogo2_Step(CInstance* self, CInstance* other);
void FundoLogo2_GlobalLeftPress(CInstance* self, CInstance* other);
void FundoLogo2_SystemEvent(CInstance* self, CInstance* other);
void Som_Create(CInstance* self, CInstance* other);

}  // namespace game

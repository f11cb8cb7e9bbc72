#pragma once
// The typewriter text box oWriteText and what opens it. scr_text creates a
// box and sizes it once from the whole text wrapped at view 0's width; the
// box reveals spd characters of it per drawn frame on a black, 60 % band
// that runs from room x 0 to its x plus the view's width, and never removes
// itself (its owner destroys every box when the page changes). oText_OLD is
// a stand-alone placeholder screen built from one box; oText only opens one.

#include "game/link/game_code.h"

namespace game {

// scr_text (text, spd, x, y): the new box's id in the caller's txt; 0.
RValue& Script_scr_text(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
// scr_text called from compiled code, for the instance running c.
void ScrText(Code& c, const Value& text, double spd, double x, double y);

void WriteText_Create(CInstance* self, CInstance* other);
void WriteText_Draw(CInstance* self, CInstance* other);

void TextOLD_Create(CInstance* self, CInstance* other);
void TextOLD_Step(CInstance* self, CInstance* other);
void TextOLD_GlobalLeftPress(CInstance* self, CInstance* other);
void TextOLD_Alarm0(CInstance* self, CInstance* other);
void TextOLD_SystemEvent(CInstance* self, CInstance* other);

void Text_Create(CInstance* self, CInstance* other);

}  // namespace game

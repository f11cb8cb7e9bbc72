#pragma once
// Two general scripts of the game's library, callable though nothing of the
// game calls them: url_encode percent-encodes a text character by character
// (by code point, not by UTF-8 byte) and round_number rounds a number to the
// nearest multiple of a step, halves to the even multiple.

#include "runner/object/compiled_game_link.h"

namespace game {

RValue& Script_url_encode(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);
RValue& Script_round_number(CInstance* self, CInstance* other, RValue& result, int argc, RValue** args);

}  // namespace game

#pragma once
// Small blocks the level objects share: the fader test that pauses every
// pickup during a room change, a sound effect played only while the music
// is audible, a built-in variable set on another instance, and the rising
// shadowed text of the coins and checkpoints.

#include "game/link/game_code.h"

namespace game::level {

// A room-change fader exists.
bool FaderExists(Code& c);
// The effect, priority 0, not looped, while the music is audible.
void PlayIfAudible(Code& c, int effect);
void SetBuiltinOn(CInstance* instance, Builtin variable, double value, int index = -1);
// Font fItens centred on (x, y), white at the alpha over a black shadow 3
// pixels right and down at 0.3 of it; the alpha is put back to 1.
void FloatingText(Code& c, const char* text, double x, double y, double alpha);

}  // namespace game::level

#pragma once
// What every menu action script does the same way: the click, heard only
// while the music is audible; a room change through a new fader whose id
// the caller keeps in i; a script called with no arguments as the caller;
// and a script's result, the number 0.

#include "game/link/game_code.h"

namespace game {

// The current track is playing and not paused.
bool MusicAudible(Code& c);
// xSelect at priority 0, not looped, while the music is audible.
void PlayClick(Code& c);
// i = a new oTransicao, global targetRoom = room, the fader's salaDestino =
// global targetRoom.
void TransitionTo(Code& c, int room);
// A script of the game run with no arguments on self and other.
void RunScript(PFUNC_SCRIPT script, CInstance* self, CInstance* other);
inline void RunScript(PFUNC_SCRIPT script, const Code& c) { RunScript(script, c.Self(), c.Other()); }
// The script's result: the number 0.
RValue& ReturnZero(RValue& result);

}  // namespace game

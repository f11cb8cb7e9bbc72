#pragma once
// The room music controller oMusica: when a room starts it decides whether
// music is audible, picks the room's track by the room's name into the
// global musica, stops every sound (but on the first run) and starts the
// track, looping, from its beginning.

#include "runner/object/compiled_game_link.h"

namespace game {

// The room's track (a sound index), or -1 for a room that keeps the
// previous one.
int RoomTrack(const char* roomName);

void Musica_Create(CInstance* self, CInstance* other);

}  // namespace game

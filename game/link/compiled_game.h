#pragma once
// The game's side of the compiled-code link: the record's fill function, the
// tables it points the runner at, and the container the game carries.

#include <cstdint>

#include "runner/object/compiled_game_link.h"

// Writes all nine fields of the link: the embedded container and its length,
// the variable and function counts, the three tables and the stack-trace head.
void CompiledGame_GetLink(CompiledGameLink* link);

namespace game {

// The compiled-code table, entry i the function of code index i.
const CompiledCodeEntry* CodeTable();

}  // namespace game

#pragma once
// The menu machine every menu object runs in its own events: a cursor
// (mpos) over the entries of the array menu, hit instances (botao) laid on
// the entries for the pointer, movement by keys, d-pad and left stick
// (each push moves once), pointer parking after a move, accept and pointer
// selection. A menu composes the blocks in its order with its parameters.

#include <functional>

#include "game/link/game_code.h"

namespace game::menu {

// An element of an instance array variable of the instance running c.
Value GetAt(const Code& c, Instance variable, int index);
void SetAt(Code& c, Instance variable, int index, const Value& value);

// The set-up block: space, mpos 0, gamepad set-up, the eight stick latches 0.
void SetUp(Code& c, double space);
// Block 3: the four stick latches, left, right, up, down.
void StickLatches(Code& c);
// Block 4, the row menus' step: -1, 0 or +1.
int HorizontalStep(Code& c);
// Block 5: parks the pointer at the view port's bottom-right corner.
void ParkPointer(Code& c);
// Block 6: mpos moved by step, wrapping over count entries.
void MoveCursor(Code& c, int step, int count);
// Block 7: enter, space, face 1 or start pressed in this step.
bool AcceptPressed(Code& c);
// Block 9: the click pass (when clicked) then the hover pass over the hit
// instances of count entries.
void PointerSelection(Code& c, int count, bool clicked, const std::function<void()>& action);

}  // namespace game::menu

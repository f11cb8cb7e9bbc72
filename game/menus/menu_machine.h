#pragma once
// The menu machine every menu object runs in its own events: a cursor
// (mpos) over the entries of the array menu, hit instances (botao) laid on
// the entries for the pointer, movement by keys, d-pad and left stick
// (each push moves once), pointer parking after a move, accept, back keys,
// pointer selection, and the darkened background of the menus that fade in.
// A menu composes the blocks in its order with its parameters; the blocks
// keep no state of their own beyond the instance's variables.

#include <functional>

#include "game/link/game_code.h"

namespace game::menu {

// An element of an instance array variable of the instance running c.
Value GetAt(const Code& c, Instance variable, int index);
void SetAt(Code& c, Instance variable, int index, const Value& value);

// A global flag is set when above 0.5.
bool FlagSet(const Code& c, Global flag);
// array_length_1d(menu).
int EntryCount(Code& c);

// The set-up block: space, mpos 0, gamepad set-up, the eight stick latches 0.
void SetUp(Code& c, double space);
// The fading menus' part of the set-up: rest 0, +0.05 per draw up to 0.8.
void FadeSetUp(Code& c);

// A corner of an entry (its button, highlight and hit instance).
struct Corner {
    double x;
    double y;
};
using CornerOf = std::function<Corner(int entry)>;

// Block 2: one hit instance per entry at its corner, of the object the
// entry asks for, their ids kept in botao.
void MakeHits(Code& c, int count, const CornerOf& corner, const std::function<int(int entry)>& object);
void ActivateHits(Code& c, int count);
void DeactivateHits(Code& c, int count);
void DestroyHits(Code& c, int count);

// Block 3: the four stick latches, left, right, up, down.
void StickLatches(Code& c);
// Block 4: -1, 0 or +1 each (down and right count plus).
int VerticalStep(Code& c);
int HorizontalStep(Code& c);
// Block 5: parks the pointer at the view port's bottom-right corner.
void ParkPointer(Code& c);
// Block 6: mpos moved by step, wrapping over count entries.
void MoveCursor(Code& c, int step, int count);
// The dialogs' vertical step: mpos 0 and 1 swap, any other stays.
void ToggleCursor(Code& c, int step);
// Block 7: enter, space, face 1 or start pressed in this step.
bool AcceptPressed(Code& c);
// Block 8: select, face 2, escape or backspace released in this step.
bool BackReleased(Code& c);
// Block 9: the click pass (when clicked) then the hover pass over the hit
// instances of count entries.
void PointerSelection(Code& c, int count, bool clicked, const std::function<void()>& action);
// The pointer edges of block 9.
bool LeftReleased(Code& c);

// The fade of a Draw GUI while the menu is open: atualAlpha up by one
// increase, or held at its maximum (then liberaMenu = 1 when release).
void FadeStep(Code& c, bool release);
// While the menu is closed: atualAlpha back to its rest level.
void FadeRest(Code& c);

// draw_sprite(sprite, frame, x, y) at the current alpha.
void DrawSprite(int sprite, int frame, double x, double y);
// The highlight under entry mpos, then every entry's button.
void DrawEntries(Code& c, int count, const CornerOf& corner, const std::function<int(int entry)>& highlight,
                 const std::function<int(int entry)>& frame);
// A text over its black shadow at alpha 0.3, in fSmall, centred and
// top-aligned; the text in colour at full alpha, which stays set.
void DrawShadowedText(Code& c, double x, double y, double shadowX, double shadowY, const Value& text, double colour);

}  // namespace game::menu

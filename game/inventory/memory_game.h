#pragma once
// The memory mini-game of every bonus stage. The controller
// oMemoryGameControl deals twelve cards (oCarta, six shapes twice each) face
// down in two rows of six, starts the globals through which the cards play
// (selectionNumber, memoryCount, memoryTotal, match, can_select,
// flipAttempts), frames a card with keys, pad, stick or pointer and turns it
// on a confirm, leaves early for the map on a back key, and draws the title
// band, the tries left and the frame. It writes none of those globals after
// the deal: a card that completes a try settles it, and the card that ends
// the game runs the ending (memory_card.h).

#include "game/link/game_code.h"

namespace game {

// The six shape words in draw order, and the item each pair gives (its
// index + 1).
inline constexpr const char* kShapes[6] = {"quadrado", "circulo", "triangulo", "hexagono", "pentagono", "retangulo"};

// An element of the global two-row table match (row 0 the first card of
// the try, row 1 the second; column 0 the shape word, column 1 the id).
Value MatchAt(int row, int column);
void SetMatchAt(int row, int column, const Value& value);
// Both rows back to ("null", 999).
void ResetMatch();

void MemoryGameControl_Create(CInstance* self, CInstance* other);
void MemoryGameControl_Step(CInstance* self, CInstance* other);
void MemoryGameControl_SystemEvent(CInstance* self, CInstance* other);
void MemoryGameControl_Draw(CInstance* self, CInstance* other);

}  // namespace game

#pragma once
// What the story screens share: the confirm test, showing a page in a fresh
// text box, and the page-machine step (the drifting backdrop, the animation
// kept above the text box, the confirm test, and the hand-over to the fader).
// The screens differ in their timers and in where they leave to. The splash,
// old text and tutorial screens confirm with the same test.

#include "game/link/game_code.h"
#include "gamedata/texts/game_texts.h"

namespace game {

// Space, gamepad face 1, gamepad start or Enter pressed in this step, on the
// instance's pad, tested in that order.
bool ConfirmPressed(Code& c);

// Destroys every text box there is.
void DestroyTextBoxes(Code& c);
// DestroyTextBoxes, then opens one with the text at
// (view width / 2, view height x factor).
void ShowPage(Code& c, const Value& text, double speed = 1, double factor = 0.7);

// Steps 1 to 3 of the page-machine step: the backdrop, the animation's place
// and key_inicio.
void PageMachineLead(Code& c);

// An element of an instance array variable of self, and its assignment.
Value GetElement(const Code& c, Instance variable, int index);
void SetElement(Code& c, Instance variable, int index, const Value& value);

// The texts of a language named as the global idioma names it ("ingles",
// "portugues"); null for any other value.
const game_texts::GameTexts* TextsFor(const Value& idioma);

}  // namespace game

#pragma once
// The run's score taken up again from the one an object saved: a saved 0
// takes the high-score table's best (and saves it back), any other saved
// score becomes the score and enters the table when it beats the best. The
// title screen and the hero both do this as they start.

#include "game/link/game_code.h"

namespace game {

void RestoreScore(Code& c);

// A score that beats the table's best (an equal one does not) enters the
// table as "Player 1" and is saved as the high score. True when it did.
bool KeepBestScore(Code& c);

}  // namespace game

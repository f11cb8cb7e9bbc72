#pragma once
// The heads-up display the level screen controller oScreenResize draws in
// its Draw GUI on the game picture's rectangle (screenLeft, screenTop,
// screenRight, screenBottom): while input is enabled the counters (heart
// containers and full hearts, the level's three special coins outside the
// boss rooms, the best score and the coin total), while it is frozen the
// level-end banners (the rising level-won picture once the level is won, the
// teal stage-clear bar with the special coins while the level-won overlay is
// up, the red game-over bar while the game-over overlay is up).

#include "game/link/game_code.h"

namespace game {

void DrawHudCounters(Code& c);
void DrawLevelEndBanners(Code& c);

}  // namespace game

#pragma once
// The entries of the code table whose functions are not written yet, grouped by
// the game subsystem that writes them. Each is bound to a function that does
// nothing (a script answers undefined); the code that fills an entry binds it
// in code_table.cpp and takes it off this list, and the build checks that
// every entry is bound exactly once.

#include "gamedata/game_assets.h"

namespace game {

inline constexpr int kPendingCode[] = {
    // game/player: player and level objects
    // game/progress: progress, saving and room transitions
    // game/enemies: common enemies and bosses 1 to 3
    // game/bosses: bosses 4 and 5 and projectiles
    // game/overlays: pause, level-won and game-over overlays and music
    // game/menu_scripts: menu, option and screen scripts
    // game/menus: menu objects and dialogs
    // game/inventory: inventory, items, hero choice and memory mini-game
    // Places of object events whose names the game data does not give yet.
    game_assets::code::kFirstObjectEvent + game_assets::code::kListedObjectEventCount + 0,
    game_assets::code::kFirstObjectEvent + game_assets::code::kListedObjectEventCount + 1,
    game_assets::code::kFirstObjectEvent + game_assets::code::kListedObjectEventCount + 2,
    game_assets::code::kFirstObjectEvent + game_assets::code::kListedObjectEventCount + 3,
};

}  // namespace game

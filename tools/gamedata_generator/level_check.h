#pragma once
// The playability check of the level layouts: every non-boss level room is
// walked by a model of the plain hero (its walking speed and acceleration,
// the jump's impulse and gravity, swimming strokes, the double jump where
// the player has it by then) over the layout's cells, from the start '@'
// and from every checkpoint 'K', and must reach the exit 'E'. Moving
// platforms must run between walls in their row, and water must rest on a
// floor. A failure names the room and the cell.

#include <string>
#include <vector>

#include "tools/gamedata_generator/manifest.h"

// What the hero can do in a room, as the player has it at that point of the game.
struct HeroReach {
    double accel = 0.5, fric = 0.5;  // the ice levels: 0.1 and 0.02
    int jumps = 1;                   // 2 once the bear is beaten
};

// The hero's reach in one room: the rules of the levels (ice, the double jump
// after the fourth boss) applied to its name.
HeroReach LevelCheck_Reach(const std::string& roomName);

// The rooms the check walks: room_level1 to room_level49 but the castles.
bool LevelCheck_IsCheckedLevel(const std::string& roomName);

// The problems of one layout grid (rows of cells, as the manifest holds
// them), each a line naming the room and the cell (column, row); empty when
// the exit can be reached from the start and from every checkpoint.
std::vector<std::string> LevelCheck_Grid(const std::string& roomName, const std::vector<std::string>& grid,
                                         const HeroReach& reach);

// The problems of every checked level room of the manifest.
std::vector<std::string> LevelCheck_Manifest(const GameManifest& manifest);

#pragma once
// Saving and loading the whole running game, to a file of the save area or
// to a byte buffer of the game's own. A load is only queued: it takes effect
// at the start of the next step.
//
// The save format is not written yet: every operation says so on the debug
// console and answers false, so a game that saves goes on without a save.

#include <cstdint>

bool Game_Save(const char* fileName);
bool Game_Load(const char* fileName);
bool Game_SaveBuffer(int32_t buffer);
bool Game_LoadBuffer(int32_t buffer);

#pragma once
// Saving and loading the whole running game, to a file of the save area or
// to a byte buffer of the game's own. A load is only queued: it takes effect
// at the start of the next step, so the code that asked for it finishes on
// the old state.
//
// The save is the game's state block, its global variables, its cameras, every
// kept room with its instances, and the virtual keys, in that order. A load
// reads all of it into new state first and only then replaces the running
// game, so a damaged or cut-short save is refused with nothing changed. A
// file is written whole beside the old one and renamed over it: a crash
// leaves the old save or the new one.

#include <cstdint>

bool Game_Save(const char* fileName);
bool Game_Load(const char* fileName);
bool Game_SaveBuffer(int32_t buffer);
bool Game_LoadBuffer(int32_t buffer);
// Applies a queued load (the start of every step); true when one was applied.
bool Game_ApplyQueuedLoad();
// The pending-room load: loads the file the last game_load named.
void Game_LoadKeptFile();
// Forgets a queued load and the kept file name (the game ends).
void Game_SaveReset();

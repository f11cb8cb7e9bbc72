#pragma once
// One turn of the runner: initialisation, start-up to the first frame, the
// message pump, and the end of the turn (shutdown, relaunch decision, reset).
//
// Start-up runs a fixed list of steps, each logging its line to the start-up
// console first; the first failing step ends start-up with the running flag
// clear, so the turn goes straight to its end. Everything here runs on the
// main thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runner/object/game_globals.h"


bool Runner_Init();
// Runs start-up to its end or stops at the first failing step.
void Runner_Startup();
bool DoTheWork();
bool PrepareGame();
void Runner_ShowSplash();
void Runner_Finish();
// What a turn's shutdown gives back of the game: its tables, instances,
// built-ins and names, and the loaded container.
void Runner_FreeGame();
void Runner_Shutdown();
void Runner_BuildRelaunchCommandLine();
void Runner_ResetGlobals();

// The executable's full path, computed once.
const std::string& GetExecutablePath();

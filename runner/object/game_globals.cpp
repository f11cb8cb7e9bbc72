/*
 * Holds the process's one copy of both state structs and hands out references.
 */
#include "runner/object/game_globals.h"

namespace {

RunnerGameGlobals g_Globals;
RunnerProcessState g_Process;

}  // namespace

RunnerGameGlobals& Runner_GameGlobals() { return g_Globals; }
RunnerProcessState& Runner_Process() { return g_Process; }

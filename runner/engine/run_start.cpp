#include "runner/engine/run_start.h"

#include "runner/engine/main_loop.h"
#include "runner/engine/room_switch.h"

void Run_Start()
{
    g_PausedForDebugger = false;
    g_Running = true;
    StartGame();
    // The first room's creation code may already have ended the game.
    if (g_Running) EnterMainLoop();
}

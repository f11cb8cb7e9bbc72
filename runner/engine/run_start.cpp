#include "runner/engine/run_start.h"

#include "runner/engine/main_loop.h"

void Run_Start()
{
    g_PausedForDebugger = false;
    g_Running = true;
    if (const MainLoopLinks& links = MainLoop_Links(); links.startGame != nullptr) links.startGame();
    // The first room's creation code may already have ended the game.
    if (g_Running) EnterMainLoop();
}

#include "runner/engine/run_start.h"

#include "runner/asset/options.h"
#include "runner/core/game_data.h"
#include "runner/debugger/debugger.h"
#include "runner/engine/main_loop.h"
#include "runner/engine/room_switch.h"
#include "runner/graphics/display.h"
#include "runner/graphics/draw_state.h"
#include "runner/room/room_table.h"
#include "runner/room/room.h"

namespace {

// A headless run makes its device on first need, so a game that computes in
// its first room's creation code and ends never makes one. A first room with
// instances draws them in its first frame: the device is made before they
// are, so making it does not fall between their create events (which may
// start sounds, timers) and that frame.
void MakeTheDeviceAFirstRoomWillNeed()
{
    const CRoom* first = Room_Exists(Room_First()) ? Room_Data(Room_First()) : nullptr;
    if (first != nullptr && first->TemplateHasInstances()) GR_D3D_MakeDeferredDevice();
}

}  // namespace

void Run_Start()
{
    g_PausedForDebugger = false;
    g_Running = true;
    MakeTheDeviceAFirstRoomWillNeed();
    // The game's options may name the colour it starts drawing in.
    if (const std::optional<uint32_t> colour = Option_Get().drawColour) GR_Draw_SetColour(*colour);
    StartGame();
    // The first room's creation code may already have ended the game.
    if (!g_Running) return;
    EnterMainLoop();
    Debug_RunStart((GameData_Get().header.debuggerOff & 1) == 0);
}

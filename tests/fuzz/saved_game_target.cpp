// Saved games: any bytes queued as a load and applied as the next step would,
// into a small layer-format world of objects, rooms, layers, instances,
// cameras and globals that is built again before each input.

#include <vector>

#include "runner/asset/object_table.h"
#include "runner/core/console.h"
#include "runner/core/game_data.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/graphics/camera.h"
#include "runner/object/game_save.h"
#include "runner/object/instance.h"
#include "runner/object/room_state.h"
#include "runner/object/variable_access.h"
#include "runner/room/layers.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "tests/fuzz/ending_errors.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

constexpr int kVariables = 4;

void ClearRooms()
{
    Run_Room = nullptr;
    for (CRoom*& room : Room_KeptRooms()) {
        delete room;
        room = nullptr;
    }
    Instance_DeleteAll();
}

// Three objects, two rooms, a live room 0 with three instances holding a
// number, a text and an array, two layers with an element of each stored
// kind, two cameras and two globals. The asset tables are filled once per
// process; the rest again each input, as a host that ends a game between
// inputs (a test program's reset) disposes of the global object.
void BuildWorld()
{
    static const bool once = [] {
        for (int i = 0; i < 3; ++i) Object_Add();
        Room_Add();
        Room_Add();
        return true;
    }();
    (void)once;
    Console_SetHeadless(true);
    GameData_Get().globalVariableCount = kVariables;
    GameData_Get().runtimeVersion2 = true;
    g_InstanceVariableCount = kVariables;
    if (g_pGlobal == nullptr) Variable_CreateGlobalObject(kVariables);
    ClearRooms();
    Room_KeptRooms().assign(2, nullptr);
    auto* room = new CRoom();
    Room_KeptRooms()[0] = room;
    Run_Room = room;
    Run_RoomIndex = 0;
    g_RoomLastInstanceId = INSTANCE_ID_FIRST;
    for (int i = 0; i < 3; ++i) {
        CInstance* instance = room->CreateInstance(10.0f * i, 5.0f, i);
        RValue_SetReal(instance->GetSlotDirect(0), i);
        RValue* text = instance->GetSlotDirect(1);
        RValue_Release(text);
        RValue_CreateString(text, "name");
        RValue number = RValue_MakeReal(2.5);
        RValue_AssignElement(instance->GetSlotDirect(2), &number, 3);
        instance->SetAlarm(1, 30);
    }
    RValue_SetReal(g_pGlobal->GetSlotDirect(0), 7.0);

    CLayer* ground = Layer_Create(room, 10, "ground");
    CLayer* sky = Layer_Create(room, 50, nullptr);
    auto* grid = Layer_NewTilemapElement();
    grid->m_width = 2;
    grid->m_height = 2;
    grid->m_cells = {1, 2, 3, 4};
    Layer_AddElement(room, ground, grid, true);
    Layer_AddElement(room, ground, Layer_NewSpriteElement(), true);
    auto* background = Layer_NewBackgroundElement();
    background->m_hasBlock = true;
    Layer_AddElement(room, sky, background, true);
    Layer_AddElement(room, sky, Layer_NewTileElement(), false);
    Layer_AddInstance(room, ground, room->m_active.m_first);

    Camera_Manager().Reset();
    Camera_Manager().CreateCamera()->Build2DView(160.0f, 120.0f);
    Camera_Manager().CreateCamera()->m_target = 1;
}

}  // namespace

std::vector<uint8_t> Fuzz_SavedGameSeed()
{
    BuildWorld();
    const int32_t index = Buffer_Create(1024, buffer_grow, 1);
    Game_SaveBuffer(index);
    Buffer_Standard* buffer = Buffer_Get(index);
    std::vector<uint8_t> bytes(buffer->Data(), buffer->Data() + buffer->Cursor());
    Buffer_Delete(index);
    ClearRooms();
    return bytes;
}

int Fuzz_SavedGame(const uint8_t* data, size_t size)
{
    BuildWorld();
    const int32_t index = Buffer_CreateFromBytes(data, static_cast<int32_t>(size));
    if (Game_LoadBuffer(index)) {
        // A save of another global count is the game's ending report.
        RunToEnd([] { Game_ApplyQueuedLoad(); });
    }
    Buffer_Delete(index);
    // What a load leaves must save again.
    const int32_t again = Buffer_Create(1024, buffer_grow, 1);
    Game_SaveBuffer(again);
    Buffer_Delete(again);
    ClearRooms();
    return 0;
}

#include "runner/engine/room_switch.h"

#include <memory>
#include <string>
#include <vector>

#include "runner/asset/options.h"
#include "runner/core/command_line.h"
#include "runner/core/game_data.h"
#include "runner/core/ending_error.h"
#include "runner/core/frame_clock.h"
#include "runner/debugger/profiler.h"
#include "runner/debugger/debugger.h"
#include "runner/engine/startup.h"
#include "runner/extension/extension.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/window_geometry.h"
#include "runner/input/input_state.h"
#include "runner/particle/particle.h"
#include "runner/physics/physics.h"
#include "runner/object/code.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/object/game_save.h"
#include "runner/object/object.h"
#include "runner/object/room_state.h"
#include "runner/object/with_iterator.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/room/views.h"
#include "runner/script/value.h"


namespace {

// The record of the current room and of every persistent room left so far,
// by room index (the game save writes and replaces it). Both lists live as
// long as the process, like the records they own: a run that ends from inside
// the game (a fatal error, a headless end) exits with them still listed here.
std::vector<CRoom*>& g_keptRooms = Room_KeptRooms();
std::vector<CInstance*>& g_carried = *new std::vector<CInstance*>;

void RemoveDestroyed()
{
    if (Run_Room != nullptr) Run_Room->RemoveDestroyedInstances();
}

void RunCode(CInstance* self, CCode* code)
{
    if (code == nullptr) return;
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    Code_ExecuteReport(self, self, code, &result, 0);
    RValue_Free(&result);
}

CInstance* FindActive(const CRoom& room, int32_t id)
{
    for (CInstance* at = room.m_active.m_first; at != nullptr; at = at->m_next) {
        if (at->m_id == id) return at;
    }
    return nullptr;
}

void MergeCarried(CRoom& room)
{
    for (CInstance* copy : g_carried) {
        if (CInstance* existing = FindActive(room, copy->m_id)) {
            existing->CopyFrom(copy, true);
            existing->RebuildPhysics(&room);
            existing->m_carriedOver = true;
        } else {
            auto* instance = new CInstance(copy->m_x, copy->m_y, copy->m_id, copy->m_objectIndex, false);
            instance->CopyFrom(copy, true);
            instance->CreatePhysicsFixture(&room);
            room.m_active.InsertByDepth(instance);
            InstanceMap_Insert(instance->m_id, instance);
            instance->m_carriedOver = true;
        }
        delete copy;
    }
    g_carried.clear();
}

void RunCreationEvents(CRoom& room)
{
    for (const int32_t id : room.m_pendingCreationIds) {
        CInstance* instance = Instance_Find(id);
        if (instance == nullptr) continue;
        if (instance->m_carriedOver) {
            instance->m_carriedOver = false;
            continue;
        }
        // Tested once: an instance destroyed by its own pre-create event still
        // gets the rest of its creation.
        if (instance->m_markedDestroyed) continue;
        Event_PerformObject(instance, instance, instance->m_objectIndex, ev_pre_create, 0);
        RunCode(instance, instance->Extra().m_preCreationCode);
        Event_PerformObject(instance, instance, instance->m_objectIndex, ev_create, 0);
        RunCode(instance, instance->Extra().m_creationCode);
    }
    room.m_pendingCreationIds.clear();
    room.m_pendingCreationIds.shrink_to_fit();
}

}  // namespace

int Room_CarriedCount() { return static_cast<int>(g_carried.size()); }

void StartGame()
{
    // A version-2 game draws again in its options' colour when it restarts.
    if (const std::optional<uint32_t> colour = Option_Get().drawColour; colour && GameData_Get().runtimeVersion2) {
        GR_Draw_SetColour(*colour);
    }
    Object_Lists_Build();
    // A restarted game begins with a fresh score and lives; health and the
    // captions stay as the previous game left them.
    RunnerGameGlobals& globals = Runner_GameGlobals();
    globals.score = 0;
    globals.lives = -1;
    globals.cursorSprite = -1;
    globals.transitionKind = 0;
    g_StepCounter = 0;
    // A failed initialisation has shown its fatal error: no room starts.
    if (!Extension_RunInitFunctions()) return;
    // cr_default, or cr_none when the game hides the pointer.
    GR_Window_SetCursor(Option_Get().Has(OPTION_SHOW_CURSOR) ? 0 : -1);
    for (CRoom* room : g_keptRooms) delete room;
    g_keptRooms.assign(static_cast<size_t>(Room_Count()), nullptr);
    Room_DeleteCarried();

    const int32_t first = Room_First();
    if (Room_OrderCount() == 0) Runner_EndWithError(1, "The game cannot start: its room order lists no room");
    if (!Room_Exists(first)) {
        Runner_EndWithError(1, "The game cannot start: the first room of its room order, " + std::to_string(first) +
                                   ", does not exist");
    }
    // A game that waits for its debugger starts its first room once the
    // debugger lets it run.
    if (Debug_WaitingForDebugger()) {
        Debug_SetFirstRoomStarter(StartFirstRoom);
        return;
    }
    StartFirstRoom();
}

void StartFirstRoom()
{
    const int32_t first = Room_First();
    g_PendingRoom = first;
    StartRoom(first, true);
    if (g_PendingRoom >= 0) SwitchRoom(g_PendingRoom);
}

void SwitchRoom(int32_t room)
{
    Debug_AddTag(DEBUG_TAG_FLOW, "Room switch from %s to %s", Run_Room != nullptr ? Run_Room->m_name.c_str() : "<null>",
                 Room_Exists(room) ? Room_Name(room) : "<null>");
    EndRoom(false);
    StartRoom(room, false);
}

void EndRoom(bool gameEnding)
{
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    room->RemoveDestroyedInstances();

    // Nothing asked for during the room end takes effect.
    const int32_t pending = g_PendingRoom;
    g_PendingRoom = ROOM_PENDING_NONE;
    Event_PerformAll(ev_other, 5);
    room->RemoveDestroyedInstances();
    if (gameEnding) {
        room->CleanUpPersistentInstances();
        Event_PerformAll(ev_other, 3);
        room->RemoveDestroyedInstances();
    }
    g_PendingRoom = pending;

    // Carried instances leave their layers with the room.
    // Particle systems leave their layer elements while the layers still exist.
    ParticleSystem_RoomEnd();
    Layer_EndRoom(room);
    Room_DeleteCarried();
    g_carried.reserve(10);
    for (CInstance* instance = room->m_active.m_first; instance != nullptr; instance = instance->m_next) {
        if (!instance->IsLive() || !instance->m_persistent) continue;
        auto* copy = new CInstance(instance->m_x, instance->m_y, instance->m_id, instance->m_objectIndex, false);
        copy->CopyFrom(instance, false);
        g_carried.push_back(copy);
        instance->m_markedDestroyed = true;
        ++g_RoomDestroyedCount;
    }
    room->RemoveDestroyedInstances();

    if (room->m_persistent) {
        // The instances stay with the room but leave everything that would
        // reach them from the next room.
        for (CInstance* instance = room->m_active.m_first; instance != nullptr; instance = instance->m_next) {
            if (!instance->IsLive() || instance->m_persistent) continue;
            if (instance->m_object != nullptr) instance->m_object->RemoveInstance(instance);
            InstanceMap_Remove(instance->m_id);
        }
    } else {
        // Only a record the switch made is deleted here; a room installed from
        // elsewhere (a test harness) belongs to its maker.
        const auto index = static_cast<size_t>(Run_RoomIndex);
        if (index < g_keptRooms.size() && g_keptRooms[index] == room) {
            g_keptRooms[index] = nullptr;
            delete room;
        }
    }
    Run_Room = nullptr;
    Camera_DeleteDummyInstance();
    Instance_ActivationChangedList().Clear();
    IO_ClearVirtualKeys();
}

void StartRoom(int32_t index, bool first)
{
    g_PendingRoom = ROOM_PENDING_NONE;
    if (first) IO_Clear();
    if (!Room_Exists(index)) {
        // A pending room is only ever an existing room's index; anything else
        // would size the kept-room array by an arbitrary number.
        Runner_EndWithError(1, "Cannot enter room " + std::to_string(index) + ": the game has no such room");
    }
    const auto slot = static_cast<size_t>(index);
    if (g_keptRooms.size() <= slot) g_keptRooms.resize(slot + 1, nullptr);
    Run_RoomIndex = index;
    CRoom* room = g_keptRooms[slot];
    const bool fresh = room == nullptr;
    if (!fresh) {
        for (CInstance* instance = room->m_active.m_first; instance != nullptr; instance = instance->m_next) {
            if (instance->m_object != nullptr && !instance->m_object->m_instances.Contains(instance)) {
                instance->m_object->AddInstance(instance);
            }
            InstanceMap_Remove(instance->m_id);
            InstanceMap_Insert(instance->m_id, instance);
        }
    } else {
        room = new CRoom();
        room->SetName(Room_Name(index));
        g_keptRooms[slot] = room;
        room->CopyFrom(Room_Data(index), true);
    }
    Run_Room = room;
    // Camera scripts of layer-format games run for a dummy instance.
    if (GameData_Get().runtimeVersion2) Camera_EnsureDummyInstance();
    Room_SetWindowSize();

    MergeCarried(*room);
    Layer_StartRoom(room);
    ParticleSystem_AddToRoomLayers();
    // Effects never cross a room change.
    Effect_Clear();
    if (fresh) RunCreationEvents(*room);
    RemoveDestroyed();

    if (first) {
        Event_PerformAll(ev_other, 2);
        RemoveDestroyed();
    }
    if (fresh && Run_Room == room && room->m_creationCode != nullptr) {
        // Room creation code runs for a stand-in instance that no look-up finds.
        auto temporary = std::make_unique<CInstance>(0.0f, 0.0f, 0, 0, false);
        RunCode(temporary.get(), room->m_creationCode);
        // A headless run checks that the game gets this far, then ends.
        if (Runner_Switches().headless) Runner_EndWithError(0, "headless: the first room's creation code has run");
    }
    Event_PerformAll(ev_other, 4);
    RemoveDestroyed();
}

void EndGame()
{
    EndRoom(true);
    for (CRoom* room : g_keptRooms) delete room;
    g_keptRooms.clear();
    Run_Room = nullptr;
    Run_RoomIndex = -1;
    if (!Extension_RunFinalFunctions()) return;
    Game_SaveReset();
    GC_Collect();
}

void Game_ApplyPendingLoad()
{
    Game_LoadKeptFile();
}

void DeferredList_ApplyObjectChanges()
{
    InstancePointerList& list = Instance_ObjectChangedList();
    // The list may grow while it is walked.
    for (int i = 0; i < list.GetCount(); ++i) list.Get(i)->ApplyObjectChange();
    list.Clear();
}

void DeferredList_ApplyDepthChanges()
{
    InstancePointerList& list = Instance_DepthChangedList();
    std::vector<CInstance*> moved;
    if (Run_Room != nullptr) {
        for (int i = 0; i < list.GetCount(); ++i) {
            CInstance* instance = list.Get(i);
            if (instance->m_deactivated || !Run_Room->m_active.Contains(instance)) continue;
            Run_Room->m_active.Unlink(instance);
            moved.push_back(instance);
        }
        for (CInstance* instance : moved) Run_Room->m_active.InsertByDepth(instance);
    }
    list.Clear();
}

void UpdateActiveLists()
{
    ProfileScope section(PROFILE_ENGINE, PROFILE_UpdateActiveLists);
    if (Instance_ActivationChangedList().GetCount() > 0) {
        if (Run_Room != nullptr) Run_Room->MoveDeactivatedInstances();
        Instance_ActivationChangedList().Clear();
    }
    if (Instance_ObjectChangedList().GetCount() > 0) DeferredList_ApplyObjectChanges();
    if (Instance_DepthChangedList().GetCount() > 0) DeferredList_ApplyDepthChanges();
}

void DeferredList_Clear()
{
    Instance_ObjectChangedList().Clear();
    Instance_DepthChangedList().Clear();
}

void Room_DeleteCarried()
{
    for (CInstance* copy : g_carried) delete copy;
    g_carried.clear();
}

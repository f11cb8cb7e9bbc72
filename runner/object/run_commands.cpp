#include "runner/object/run_commands.h"

#include <algorithm>

#include <cstdio>
#include <utility>

#include "runner/asset/object_table.h"
#include "runner/asset/sprite.h"
#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/script/runtime_error.h"
#include "runner/object/game_globals.h"
#include "runner/graphics/window_geometry.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/png_writer.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/script/vm_error.h"

// Instance life and room changes. Destruction only runs the events and marks
// the instance: it stays in every list until the room removes marked
// instances between stages, so code that walks a list while destroying never
// follows a freed link.

const char* Command_Message(const char* prefix, int32_t number)
{
    static char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%s%d", prefix != nullptr ? prefix : "", number);
    return buffer;
}

namespace {

// The creation events of a fresh instance; the instance is handed back even
// when a creation event destroyed it, as the room still holds it.
CInstance* RunCreationEvents(CInstance* instance)
{
    Event_Perform(instance, instance, ev_pre_create, 0);
    Event_Perform(instance, instance, ev_create, 0);
    return instance;
}

// A missing object is reported before the room is touched.
bool CanCreate(int32_t object)
{
    if (!Object_Exists(object)) {
        Runtime_Error(Command_Message("Creating instance for non-existing object: ", object), false);
        return false;
    }
    return Run_Room != nullptr;
}

}  // namespace

CInstance* Command_Create(int32_t object, float x, float y)
{
    if (!CanCreate(object)) return nullptr;
    return RunCreationEvents(Run_Room->CreateInstance(x, y, object));
}

CInstance* Command_CreateMoving(int32_t object, float x, float y, float speed, float direction)
{
    if (!CanCreate(object)) return nullptr;
    CInstance* instance = Run_Room->CreateInstance(x, y, object);
    if (instance != nullptr) {
        instance->SetSpeed(speed);
        instance->SetDirection(direction);
    }
    return RunCreationEvents(instance);
}

CInstance* Command_CreateDepth(int32_t object, float x, float y, int32_t depth)
{
    if (!CanCreate(object)) return nullptr;
    return RunCreationEvents(Run_Room->CreateInstanceDepth(x, y, depth, object));
}

CInstance* Command_CreateLayer(int32_t object, float x, float y, int32_t layerId)
{
    if (!CanCreate(object)) return nullptr;
    CLayer* layer = Layer_GetById(Run_Room, layerId);
    if (layer == nullptr) {
        DebugConsole->Output("Specified layer does not exist\n");
        return nullptr;
    }
    return RunCreationEvents(Run_Room->CreateInstanceLayer(x, y, layer, object));
}

CInstance* Command_CreateLayerByName(int32_t object, float x, float y, const char* layerName)
{
    if (!CanCreate(object)) return nullptr;
    CLayer* layer = Layer_FindByName(Run_Room, layerName);
    if (layer == nullptr) {
        VM_RuntimeError("instance_create_layer :: specified layer \"%s\" does not exist", layerName != nullptr ? layerName : "");
        return nullptr;
    }
    return RunCreationEvents(Run_Room->CreateInstanceLayer(x, y, layer, object));
}

void Command_Destroy(CInstance* instance)
{
    // The flag is set first, so a destroy event that destroys its own
    // instance again finds it already going.
    if (instance == nullptr || instance->m_destroying) return;
    instance->m_destroying = true;
    Event_Perform(instance, instance, ev_destroy, 0);
    Event_Perform(instance, instance, ev_cleanup, 0);
    instance->m_markedDestroyed = true;
    ++g_RoomDestroyedCount;
}

void Command_ChangeObject(CInstance* instance, int32_t object, bool performEvents)
{
    if (instance == nullptr) return;
    if (!Object_Exists(object)) {
        Runtime_Error(Command_Message("Asking to change into non-existing object: ", object), false);
        return;
    }
    if (object == instance->m_objectIndex) return;
    if (performEvents && !instance->m_destroying) {
        Event_Perform(instance, instance, ev_destroy, 0);
        Event_Perform(instance, instance, ev_cleanup, 0);
    }
    instance->ChangeObject(object);
    if (performEvents) {
        Event_Perform(instance, instance, ev_pre_create, 0);
        Event_Perform(instance, instance, ev_create, 0);
    }
}

void Command_SetSprite(CInstance* instance, int32_t sprite)
{
    if (instance == nullptr) return;
    if (!Sprite_Exists(sprite)) {
        Runtime_Error(Command_Message("Setting instance to non-existing sprite: ", sprite), false);
        return;
    }
    instance->SetSpriteIndex(sprite);
}

void Command_GotoRoom(int32_t room)
{
    g_PendingRoom = room;
    Runner_GameGlobals().transitionKind = 0;
    if (!Room_Exists(room)) {
        Runtime_Error(Command_Message("Unexisting room number: ", room), true);
        g_PendingRoom = ROOM_PENDING_QUIT;
    }
}

void Command_PreviousRoom()
{
    if (Run_RoomIndex == Room_First()) {
        Runtime_Error("Moving to previous room before the first room.", true);
        g_PendingRoom = ROOM_PENDING_QUIT;
        return;
    }
    Command_GotoRoom(Room_Previous(Run_RoomIndex));
}

void Command_NextRoom()
{
    if (Run_RoomIndex == Room_Last()) {
        Runtime_Error("Moving to next room after the last room.", true);
        g_PendingRoom = ROOM_PENDING_QUIT;
        return;
    }
    Command_GotoRoom(Room_Next(Run_RoomIndex));
}

void Command_RestartRoom() { Command_GotoRoom(Run_RoomIndex); }

void Command_EndGame() { g_PendingRoom = ROOM_PENDING_END_GAME; }

// The debugger's tag of a restart is not recorded: the runner has no
// debugger link to hold tags.
void Command_RestartGame() { g_PendingRoom = ROOM_PENDING_RESTART; }

void Command_SaveScreenshot(const char* fileName)
{
    if (fileName == nullptr || fileName[0] == '\0') {
        Runtime_Error("Trying to save screen to empty image file name.", false);
        return;
    }
    Command_SaveScreenshotPart(fileName, 0, 0, GR_Window_GetWidth(), GR_Window_GetHeight());
}

void Command_SaveScreenshotPart(const char* fileName, int x, int y, int width, int height)
{
    if (fileName == nullptr || fileName[0] == '\0') return;
    const int limitWidth = GR_Window_GetWidth();
    const int limitHeight = GR_Window_GetHeight();
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    width = std::min(width, limitWidth - x);
    height = std::min(height, limitHeight - y);
    if (width <= 0 || height <= 0) return;
    uint32_t* pixels = GR_D3D_ReadScreenPixels(limitWidth, limitHeight, x, y, &width, &height);
    if (pixels == nullptr) return;
    // Device order (B, G, R, A in memory) to the file's R, G, B, A, opaque.
    auto* bytes = reinterpret_cast<uint8_t*>(pixels);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) {
        std::swap(bytes[i * 4], bytes[i * 4 + 2]);
        bytes[i * 4 + 3] = 0xFF;
    }
    write_png_file(fileName, bytes, width, height);
    MemoryManager_Free(pixels);
}

// Debugger requests: any bytes handed to the link's request handler as a
// connected debugger's packet, against a small world of an object, a room
// with two instances, globals, data structures and a buffer, with every
// reply collected and dropped. The header's size word is made the input's
// size, so that the inputs reach past the framing check into the commands;
// the state a request leaves (pause, step, breakpoints) is undone before the
// next.

#include <vector>

#include "runner/asset/object_table.h"
#include "runner/core/console.h"
#include "runner/core/game_data.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_tables.h"
#include "runner/debugger/debugger.h"
#include "runner/debugger/debug_internal.h"
#include "runner/object/instance.h"
#include "runner/object/room_state.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/script/value.h"
#include "tests/fuzz/ending_errors.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

constexpr int kVariables = 4;

void DropReply(DebugReplySink& sink, const uint8_t*, size_t size)
{
    *static_cast<size_t*>(sink.context) += size;
}

void BuildWorld()
{
    static const bool once = [] {
        Console_SetHeadless(true);
        Object_Add();
        Room_Add();
        GameData_Get().globalVariableCount = kVariables;
        g_InstanceVariableCount = kVariables;
        Variable_CreateGlobalObject(kVariables);
        RValue_SetReal(g_pGlobal->GetSlotDirect(0), 7.0);
        auto* room = new CRoom();
        Room_KeptRooms().assign(1, nullptr);
        Room_KeptRooms()[0] = room;
        Run_Room = room;
        Run_RoomIndex = 0;
        for (int i = 0; i < 2; ++i) RValue_SetReal(room->CreateInstance(8.0f * i, 4.0f, 0)->GetSlotDirect(0), i);
        const int32_t list = DS_ListCreate();
        for (int i = 0; i < 60; ++i) {
            const RValue v = RValue_MakeReal(i);
            DS_Lists().Get(list)->Add(&v);
        }
        DS_MapCreate();
        DS_GridCreate(5, 5);
        DS_StackCreate();
        Buffer_Create(3000, 1, 1);
        return true;
    }();
    (void)once;
}

}  // namespace

int Fuzz_DebuggerRequest(const uint8_t* data, size_t size)
{
    BuildWorld();
    std::vector<uint8_t> request(data, data + size);
    if (request.size() >= 12) {
        const auto total = static_cast<uint32_t>(request.size());
        for (int i = 0; i < 4; ++i) request[8 + i] = static_cast<uint8_t>(total >> (8 * i));
    }
    size_t replied = 0;
    DebugReplySink sink{DropReply, &replied};
    RunToEnd([&] { Debug_HandleRequest(sink, request.data(), request.size()); });
    Debug_ClearBreakpoints();
    Debug_ClearStep();
    Debug_SetPaused(false);
    return 0;
}

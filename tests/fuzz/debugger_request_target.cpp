// Debugger requests as a connected debugger's stream: the handshake answer
// and then the input as one request (its header's size word made the
// input's size, so that inputs reach past the framing check into the
// commands), then the request once more run together with the first, all
// written in chunks whose sizes the request's own bytes pick, to a debugger
// server's client, against a small world of an object, a room with two
// instances, globals, data structures and a buffer. The runner's replies are
// read and dropped; the state a request leaves (pause, step, breakpoints) is
// undone before the next.

#include <sys/socket.h>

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
#include "runner/net/net_packets.h"
#include "runner/net/zb_server.h"
#include "runner/object/instance.h"
#include "runner/object/room_state.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/script/value.h"
#include "tests/fuzz/ending_errors.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/stream_peer.h"

namespace {

constexpr int kVariables = 4;

zbServer& DebuggerServer()
{
    static zbServer* server = [] {
        auto* made = new zbServer(false);
        made->m_bindHost = Socket_LoopbackHost();
        made->Create(NET_TYPE_TCP, 0, 1, true);
        return made;
    }();
    return *server;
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
    std::vector<uint8_t> stream(NET_HANDSHAKE_SIZE);
    Net_WriteHandshake(stream.data());
    for (int copy = 0; copy < 2; ++copy) stream.insert(stream.end(), request.begin(), request.end());
    // The sizes come from past the header, where requests differ.
    const size_t picks = request.size() > 12 ? 12 : 0;
    FuzzChunkSizes sizes(request.data() + picks, request.size() - picks, 29);
    RunToEnd([&] {
        FuzzStreamPeer peer(DebuggerServer(), NET_STATE_AWAITING_ANSWER);
        peer.Write(stream.data(), stream.size(), sizes);
    });
    Debug_ClearBreakpoints();
    Debug_ClearStep();
    Debug_SetPaused(false);
    return 0;
}

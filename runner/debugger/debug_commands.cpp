// The meaning of every debugger request. A request is read field by field
// from its own bytes; its header words are checked (magic, mark and a total
// size that matches what arrived) before the command is looked at, and a
// request cut short answers what it could read and no more.

#include <cstring>

#include "runner/core/console.h"
#include "runner/core/game_data.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_priority.h"
#include "runner/data/ds_stack_queue.h"
#include "runner/data/ds_tables.h"
#include "runner/debugger/debug_dumps.h"
#include "runner/debugger/debug_internal.h"
#include "runner/debugger/debug_request.h"
#include "runner/debugger/debug_writer.h"
#include "runner/debugger/profiler.h"
#include "runner/object/run_commands.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

namespace {

// Magic, mark, total size and command: 16 bytes, the least a request's total may be.
constexpr uint32_t kHeaderWords = 4;
// A batch (command 19) that asks for more sub-commands than this, or for a negative number, is
// answered as an empty batch.
constexpr int kBatchLimit = 1024;

// Finishes and sends a reply. The builders write 0 as the second word; here it becomes the size of
// the whole reply, header included: a 100-byte body behind magic, size and command goes out with
// 112.
void Send(DebugReplySink& connection, std::vector<uint8_t>& reply)
{
    if (reply.size() >= 8) {
        const auto size = static_cast<uint32_t>(reply.size());
        std::memcpy(reply.data() + 4, &size, 4);
    }
    if (connection.send != nullptr) connection.send(connection, reply.data(), reply.size());
}

void Pause() { Debug_SetPaused(true); }

// Resuming ends the life of the array addresses sent so far, as a step does; Debug_ReadArrays
// answers 0 rows for them afterwards.
void Run()
{
    Debug_SetPaused(false);
    // Arrays held for the paused replies are let go once the game moves on.
    Debug_ReleaseSentArrays();
}

// Applies the entries one by one as they are read, so a request cut short keeps the changes made
// before the cut.
void SetBreakpoints(DebugRequest& r)
{
    uint32_t count = 0;
    // 12 is the smallest entry: 8 bytes of address and 4 of the set word. A version 2 game adds a
    // length and that many bytes of condition.
    if (!r.Count(count, 12)) return;
    const bool version2 = GameData_Get().runtimeVersion2;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t address = 0;
        uint32_t set = 0;
        std::vector<uint8_t> condition;
        if (!r.U64(address) || !r.U32(set)) return;
        // The condition must be read even when the entry removes a breakpoint, or the next entry
        // would start at the wrong byte.
        if (version2) {
            uint32_t length = 0;
            if (!r.U32(length) || !r.Bytes(length, condition)) return;
        }
        if (set != 0) {
            if (!Debug_AddBreakpoint(address, std::move(condition))) {
                DebugConsole->Output("Debugger: no instruction at 0x%llx for a breakpoint\n",
                                     static_cast<unsigned long long>(address));
            }
        } else {
            Debug_RemoveBreakpoint(address);
        }
    }
    // Reached only when the whole list was read; the early returns above skip it.
    Debug_SetBreakpointsReceived();
}

// Answers {id, value} pairs behind a count that is patched last, so it gives the watches really
// evaluated and not the number asked for.
void EvaluateWatches(DebugWriter& w, DebugRequest& r)
{
    uint32_t count = 0;
    if (!r.Count(count, 8)) {
        w.U32(0);
        return;
    }
    const size_t answered = w.Mark();
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        DebugExpression expression;
        // Leaves the loop rather than the function, so that the count below is still patched.
        if (!r.U32(id) || !Debug_ReadExpression(r, expression)) break;
        RValue value = RValue_MakeKind(KIND_UNDEFINED);
        Debug_EvaluateExpression(expression, &value);
        w.U32(id);
        Debug_WriteValue(w, value);
        // Debug_WriteValue takes its own count on an array it sends, so this release does not end
        // an array whose address has just gone into the reply.
        RValue_Release(&value);
        ++n;
    }
    w.Patch(answered, n);
}

// Stores a copy of the value in the slot, releasing what it held.
void Store(RValue* slot, const RValue& value)
{
    // Releasing first relies on the value not being the slot's own content; SetDSElement passes
    // one it built from the request.
    RValue_Release(slot);
    RValue_Copy(slot, &value);
}

// Overwrites one existing element and never adds one. The kinds are numbered as in
// Debug_ReadDataStructures, and x counts positions in the order that dump lists them; y matters
// only for a grid. False means a short request, an unknown kind, no such structure or a position
// outside it.
bool SetDSElement(DebugRequest& r)
{
    uint32_t kind = 0;
    uint32_t index = 0;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t type = 0;
    if (!r.U32(kind) || !r.U32(index) || !r.U32(x) || !r.U32(y) || !r.U32(type)) return false;
    RValue value = RValue_MakeKind(KIND_UNDEFINED);
    if (type == 1) {
        std::string text;
        if (!r.Text(text)) return false;
        RValue_SetString(&value, text.c_str());
    } else {
        double real = 0;
        if (!r.F64(real)) return false;
        value = RValue_MakeReal(real);
    }
    // A word above 0x7FFFFFFF turns negative here and then fails the ix >= 0 tests.
    const auto at = static_cast<int32_t>(index);
    const auto ix = static_cast<int32_t>(x);
    bool stored = false;
    switch (kind) {
    case 0:
        if (CDS_List* list = DS_Lists().Get(at); list != nullptr && ix >= 0 && ix < list->Size()) {
            Store(list->GetValue(ix), value);
            stored = true;
        }
        break;
    case 1:
        if (CDS_Map* map = DS_Maps().Get(at); map != nullptr && ix >= 0 && ix < map->Size()) {
            DS_AutoMutex lock;
            CDS_MapEntry* entry = map->FindFirst();
            // Maps have no positions of their own, so x is the number of steps from the first
            // entry: x 2 takes two FindNext calls.
            for (int32_t k = 0; k < ix && entry != nullptr; ++k) entry = map->FindNext(&entry->m_key);
            if (entry != nullptr) {
                Store(&entry->m_value, value);
                stored = true;
            }
        }
        break;
    case 2:
        if (CDS_Stack* stack = DS_Stacks().Get(at); stack != nullptr && ix >= 0 && ix < stack->Size()) {
            // Position 0 is the top, which is the last slot: with 3 elements, x 0 is slot 2 and x
            // 2 is slot 0.
            Store(const_cast<RValue*>(&stack->Slots()[static_cast<size_t>(stack->Size() - 1 - ix)]), value);
            stored = true;
        }
        break;
    case 3:
        if (CDS_Queue* queue = DS_Queues().Get(at); queue != nullptr && ix >= 0 && ix < queue->Size()) {
            // Position 0 is the head, which need not be slot 0.
            Store(const_cast<RValue*>(&queue->Slots()[static_cast<size_t>(queue->HeadIndex() + ix)]), value);
            stored = true;
        }
        break;
    case 4:
        if (CDS_Priority* priority = DS_Priorities().Get(at); priority != nullptr && ix >= 0 && ix < priority->Size()) {
            // Only the value changes; the priority stored beside it stays.
            Store(const_cast<RValue*>(&priority->Values()[static_cast<size_t>(ix)]), value);
            stored = true;
        }
        break;
    case 5:
        if (CDS_Grid* grid = DS_Grids().Get(at); grid != nullptr && grid->Inside(ix, static_cast<int32_t>(y))) {
            Store(grid->Cell(ix, static_cast<int32_t>(y)), value);
            stored = true;
        }
        break;
    default: break;
    }
    // The slot holds its own copy by now, so the local value is let go whether or not it was
    // stored.
    RValue_Release(&value);
    return stored;
}

// One command's reply body; false for a number it does not answer.
bool ReadCommand(uint32_t command, DebugWriter& w, DebugRequest& r, int32_t& frameFlags, bool& frameInfo)
{
    // Also serves the parts of a batch. Command 19 is not among the cases, so a batch inside a
    // batch counts as unknown.
    switch (command) {
    case 1:
        Debug_ReadFrameInfo(w, r, frameFlags);
        frameInfo = true;
        return true;
    case 7: Debug_ReadInstances(w, r); return true;
    case 8: Debug_ReadObjects(w, r); return true;
    case 10: EvaluateWatches(w, r); return true;
    case 11: {
        int32_t flags = 0;
        // A missing word leaves the flags 0, which turns off the optional parts of the state.
        r.S32(flags);
        Debug_ReadVMState(w, flags);
        return true;
    }
    case 12: Debug_ReadArrays(w, r); return true;
    case 13: Debug_ReadDataStructures(w, r); return true;
    // Comes here only as part of a batch; Debug_HandleRequest answers a single command 15 itself.
    case 15: w.U32(static_cast<uint32_t>(Debug_MouseInstance())); return true;
    case 16: Debug_ReadBuffers(w, r); return true;
    case 17: w.U32(SetDSElement(r) ? 1 : 0); return true;
    case 18: Debug_ReadImages(w, r); return true;
    default:
        DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", static_cast<int>(command));
        return false;
    }
}

void ProcessQuery(uint32_t command, DebugReplySink& connection, DebugRequest& r)
{
    std::vector<uint8_t> reply;
    DebugWriter w(reply);
    w.U32(DEBUG_PACKET_MAGIC);
    w.U32(0);
    w.U32(command);
    int32_t frameFlags = 0;
    bool frameInfo = false;
    if (command == 19) {
        int32_t count = 0;
        if (!r.S32(count) || count < 0 || count > kBatchLimit) count = 0;
        const size_t answered = w.Mark();
        uint32_t n = 0;
        for (int32_t i = 0; i < count && r.Ok(); ++i) {
            int32_t sub = 0;
            if (!r.S32(sub)) break;
            // The number is echoed before the body. An unknown sub-command therefore still appears
            // in the reply and in the count, with nothing after its number.
            w.U32(static_cast<uint32_t>(sub));
            ReadCommand(static_cast<uint32_t>(sub), w, r, frameFlags, frameInfo);
            ++n;
        }
        w.Patch(answered, n);
    } else {
        ReadCommand(command, w, r, frameFlags, frameInfo);
    }
    Send(connection, reply);
    // The switches are set after the reply has gone, so they take effect from the next frame data
    // on. With several frame requests in one batch the last flags win.
    if (frameInfo) {
        Profiler::SetRemote((frameFlags & 1) != 0);
        Debug_SetFrameTimingOff((frameFlags & 2) != 0);
    }
}

// Sends a body built beforehand. The header is 12 bytes with the command word and 8 without it, as
// for command 21.
void SendWhole(DebugReplySink& connection, uint32_t command, const std::vector<uint8_t>& body, bool withCommand)
{
    std::vector<uint8_t> reply;
    DebugWriter w(reply);
    w.U32(DEBUG_PACKET_MAGIC);
    w.U32(0);
    if (withCommand) w.U32(command);
    w.Bytes(body.data(), body.size());
    Send(connection, reply);
}

}  // namespace

// Checks the header, then dispatches. Commands 3, 4, 6, 9, 14 and 20 act without a reply; 2, 15
// and 21 build their body here; the others go through ProcessQuery.
void Debug_HandleRequest(DebugReplySink& connection, const uint8_t* request, size_t size)
{
    DebugRequest r(request, size);
    uint32_t magic = 0;
    uint32_t mark = 0;
    uint32_t total = 0;
    uint32_t command = 0;
    if (!r.U32(magic) || !r.U32(mark) || !r.U32(total) || !r.U32(command)) return;
    // The framing gathered exactly the size the header gives; anything else is not a request.
    if (magic != DEBUG_PACKET_MAGIC || mark != DEBUG_PACKET_HEADER_WORD || total != size || total < kHeaderWords * 4) {
        DebugConsole->Output("ProcessDebugPacket: malformed request of %u bytes\n", static_cast<unsigned>(size));
        return;
    }
    switch (command) {
    case 2: {
        std::vector<uint8_t> body;
        DebugWriter w(body);
        Debug_WriteGameStructure(w);
        SendWhole(connection, 2, body, true);
        DebugConsole->Output("Debug_SendGameStructure: packet size %d\n", static_cast<int>(body.size() + 12));
        return;
    }
    case 3: Pause(); return;
    case 4: Run(); return;
    case 6: {
        uint32_t mode = 0;
        // Modes 0 to 2 are accepted; another one neither steps nor releases the sent arrays.
        if (!r.U32(mode) || mode > 2) return;
        Debug_Step(static_cast<int>(mode));
        Debug_ReleaseSentArrays();
        return;
    }
    case 9: SetBreakpoints(r); return;
    case 14: Command_RestartGame(); return;
    case 15: {
        std::vector<uint8_t> body;
        DebugWriter w(body);
        w.U32(static_cast<uint32_t>(Debug_MouseInstance()));
        SendWhole(connection, 15, body, true);
        return;
    }
    case 20: Debug_Quit(); return;
    case 21: {
        const std::vector<uint8_t>& debugFile = GameData_Get().debugFile;
        std::vector<uint8_t> body;
        DebugWriter w(body);
        // Without a debug file the body is a single 0 word, so the reply is 12 bytes long.
        if (debugFile.empty()) w.U32(0);
        else w.Bytes(debugFile.data(), debugFile.size());
        SendWhole(connection, 21, body, false);
        DebugConsole->Output("Debug_SendZBDebug: packet size %d\n", static_cast<int>(body.size() + 8));
        return;
    }
    case 1:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
    case 16:
    case 17:
    case 18:
    case 19: ProcessQuery(command, connection, r); return;
    default:
        OutputConsole->Output("ProcessDebugPacket called with unknown command %d\n", static_cast<int>(command));
        return;
    }
}

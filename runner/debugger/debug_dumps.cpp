/*
 * Turns the state of the running or paused game into the bodies of debugger replies. Each
 * Debug_Read function takes its parameters from the request and appends its answer to the writer;
 * the Debug_Write functions and the local helpers produce the pieces that several answers share.
 * The replies carry no field names, so the order and width of the writes are the format, and a
 * part that is not wanted or not found still leaves a marker word. Counts not known beforehand are
 * reserved with Mark and filled in with Patch. Addresses of arrays and objects go out as plain
 * numbers and come back in later requests, where they are matched against g_SentArrays or the
 * object table before being followed. Arrays stay held in g_SentArrays until
 * Debug_ReleaseSentArrays is called.
 */
#include "runner/debugger/debug_dumps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/core/frame_clock.h"
#include "runner/core/game_data.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_priority.h"
#include "runner/data/ds_stack_queue.h"
#include "runner/data/ds_tables.h"
#include "runner/debugger/debug_internal.h"
#include "runner/debugger/debug_request.h"
#include "runner/debugger/debug_transport.h"
#include "runner/debugger/debug_writer.h"
#include "runner/debugger/profiler.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_table.h"
#include "runner/asset/object_table.h"
#include "runner/asset/script_table.h"
#include "runner/asset/timeline_table.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/code.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/timeline.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/script/function_table.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "runner/script/value_convert.h"
#include "runner/script/variable_registry.h"
#include "runner/script/vm_error.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/vm_decoded.h"
#include "runner/vm/vm_frame.h"

namespace {

// Stands where a size, count or index would be: for a missing data structure or buffer, a call
// stack that is not sent, or a room without creation code.
constexpr uint32_t kNotFound = 0xFFFFFFFFu;
// Most elements of a list, map, stack, queue or priority queue in one answer.
constexpr int kWindowLimit = 50;
constexpr int kArrayRowLimit = 10;
// A grid with more cells than this is sent only column by column, on request.
constexpr int kGridCellLimit = 400;
constexpr int kBufferPage = 1024;
// Bounds the walk over saved call records of one frame, so a damaged chain cannot keep it going.
constexpr int kSavedCallRecordLimit = 100;
// One reply carries at most this many bytes of pixels; images past it are
// answered as failures rather than growing the reply without bound.
constexpr uint64_t kImageReplyLimit = uint64_t{256} << 20;

// Arrays whose address a reply has carried. Each is listed once and the list owns one reference
// count on it, given back by Debug_ReleaseSentArrays.
std::vector<SharedArray*> g_SentArrays;

// Added to a name's place in its code's local table to make the id sent with the game structure.
constexpr int32_t kLocalIdBase = 200000;

// Memory in use: the bytes of the heap blocks the runner's memory manager
// holds now, less the debugger server's receive buffers. The reply and the
// captured output are not allocated through the manager, so they are not in
// the figure to be taken off.
void WriteHeapUsed(DebugWriter& w)
{
    const uint64_t total = MemoryManager_TotalBytes();
    const uint64_t debugger = DebugServer_ReceiveBytes();
    // Guards the unsigned subtraction: a debugger share larger than the total gives 0 and not a
    // huge number.
    const uint64_t used = total > debugger ? total - debugger : 0;
    // The field has 32 bits, so a larger figure is sent as the highest value and does not wrap: 5
    // GiB reads 0xFFFFFFFF.
    w.U32(used > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(used));
}

// u32 38, the 35 cached render states, the draw colour (a script colour),
// the draw alpha (0..255) and the 3-D mode flag.
void WriteRenderState(DebugWriter& w, bool wanted)
{
    if (!wanted) {
        w.U32(0);
        return;
    }
    uint32_t states[RENDER_STATE_COUNT] = {};
    const int n = g_RenderStateManager.WriteRenderStates(states);
    // Three words follow the cached states: colour, alpha and 3-D flag.
    w.U32(static_cast<uint32_t>(n + 3));
    for (int i = 0; i < n; ++i) w.U32(states[i]);
    w.U32(GR_Draw_GetColour() & 0xFFFFFFu);
    w.U32(GR_Draw_GetAlphaByte());
    w.U32(GR_D3D_Get3DMode() ? 1 : 0);
}

void WriteTexturesAndSurfaces(DebugWriter& w, bool wanted)
{
    if (!wanted) {
        w.U32(0);
        return;
    }
    const int slots = GR_Texture_Count();
    w.S32(slots);
    // With no slots the answer ends here, without the surface id and list. It is then the same
    // single 0 as for an unwanted part, so a reader needs just one test.
    if (slots < 1) return;
    w.S32(GR_AppSurface_Id());
    const std::vector<int> ids = GR_Surface_Ids();
    w.U32(static_cast<uint32_t>(ids.size()));
    for (int id : ids) w.U32(static_cast<uint32_t>(id));
}

// The address of the first bytecode byte, which the replies use to identify code; 0 for null or
// for code without bytecode.
uint64_t CodeAddress(const CCode* code)
{
    return code != nullptr && code->m_bytecode != nullptr ? reinterpret_cast<uintptr_t>(code->m_bytecode->m_code) : 0;
}

// Reads a built-in variable of the instance; undefined when it fails.
double Builtin(CInstance* instance, const char* name, int arrayIndex = ARRAY_INDEX_NONE)
{
    // The result is 0 for a name that is not found, a read that fails, a value that is not a
    // number, bool or integer, and for an infinite or NaN number.
    const int index = Variable_BuiltIn_Find(name);
    RValue value = RValue_MakeKind(KIND_UNDEFINED);
    if (index < 0 || !Variable_BuiltIn_Get(instance, index, arrayIndex, &value)) return 0.0;
    const uint32_t kind = RValue_Kind(value);
    double real = 0.0;
    if (kind == KIND_NUMBER || kind == KIND_BOOL || kind == KIND_INT32 || kind == KIND_INT64) real = RValue_ToReal(&value);
    RValue_Release(&value);
    return std::isfinite(real) ? real : 0.0;
}

uint32_t AsU32(double v)
{
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0.
    if (!(v >= -2147483648.0 && v < 4294967296.0)) return 0;
    // A negative double has no defined conversion to an unsigned type, so it goes through int32_t:
    // -1 becomes 0xFFFFFFFF. Fractions are cut off.
    return v < 0 ? static_cast<uint32_t>(static_cast<int32_t>(v)) : static_cast<uint32_t>(v);
}

// How a double is put on the wire. Each choice takes 4 bytes.
enum class Field : uint8_t { U32, F32, S32 };
// One step of the instance layout: the built-in variable to read and the form in which to send it.
struct InstanceField {
    const char* name;
    Field width;
};

// The entries of this table and the three below go out in table order without their names. Moving,
// adding or removing one shifts what the debugger reads after it.
constexpr InstanceField kFieldsBeforeAlarms[] = {
    {"id", Field::U32},           {"object_index", Field::U32},  {"x", Field::F32},
    {"y", Field::F32},            {"direction", Field::F32},     {"friction", Field::F32},
    {"gravity", Field::F32},      {"gravity_direction", Field::F32}, {"hspeed", Field::F32},
    {"vspeed", Field::F32},       {"speed", Field::F32},         {"xprevious", Field::F32},
    {"yprevious", Field::F32},    {"sprite_index", Field::U32},  {"image_alpha", Field::F32},
    {"image_angle", Field::F32},  {"image_blend", Field::U32},   {"image_index", Field::F32},
    {"image_number", Field::U32}, {"image_speed", Field::F32},   {"image_xscale", Field::F32},
    {"image_yscale", Field::F32},
};
constexpr InstanceField kFieldsAfterAlarms[] = {
    {"path_index", Field::U32},       {"path_position", Field::F32}, {"path_positionprevious", Field::F32},
    {"path_endaction", Field::U32},   {"path_scale", Field::F32},    {"path_speed", Field::F32},
    {"path_orientation", Field::F32}, {"xstart", Field::F32},        {"ystart", Field::F32},
    {"persistent", Field::U32},       {"depth", Field::F32},         {"visible", Field::U32},
    {"mask_index", Field::S32},       {"solid", Field::U32},         {"bbox_top", Field::S32},
    {"bbox_bottom", Field::S32},      {"bbox_left", Field::S32},     {"bbox_right", Field::S32},
};
// Sent as zeros of the same widths when phy_active reads 0, so the instance record keeps its
// length.
constexpr InstanceField kPhysicsFields[] = {
    {"phy_active", Field::U32},          {"phy_fixed_rotation", Field::U32},   {"phy_angular_velocity", Field::F32},
    {"phy_linear_velocity_x", Field::F32}, {"phy_linear_velocity_y", Field::F32}, {"phy_speed_x", Field::F32},
    {"phy_speed_y", Field::F32},         {"phy_position_x", Field::F32},       {"phy_position_y", Field::F32},
    {"phy_rotation", Field::F32},        {"phy_bullet", Field::U32},           {"phy_com_x", Field::F32},
    {"phy_com_y", Field::F32},           {"phy_dynamic", Field::U32},          {"phy_kinematic", Field::U32},
    {"phy_inertia", Field::F32},         {"phy_mass", Field::F32},             {"phy_sleeping", Field::U32},
};
constexpr InstanceField kTimelineFields[] = {
    {"timeline_index", Field::U32},    {"timeline_running", Field::U32}, {"timeline_speed", Field::F32},
    {"timeline_position", Field::F32}, {"timeline_loop", Field::U32},
};

void WriteField(DebugWriter& w, Field width, double v)
{
    switch (width) {
    case Field::U32: w.U32(AsU32(v)); break;
    // Goes through AsU32 for its range check, then back to signed: -1 becomes 0xFFFFFFFF and then
    // -1 again.
    case Field::S32: w.S32(static_cast<int32_t>(AsU32(v))); break;
    case Field::F32: w.F32(static_cast<float>(v)); break;
    }
}

// N is taken from the table itself, so a table can grow without a count to update. With zeros set,
// the instance is not read at all.
template <size_t N>
void WriteFields(DebugWriter& w, CInstance* instance, const InstanceField (&fields)[N], bool zeros = false)
{
    for (const InstanceField& f : fields) WriteField(w, f.width, zeros ? 0.0 : Builtin(instance, f.name));
}

// Entries {s32 id, value} of an object's set variables, patched count first.
void WriteVariables(DebugWriter& w, const ZBObjectBase* object, int32_t idBase)
{
    const size_t count = w.Mark();
    uint32_t n = 0;
    // An object keeps its variables either in a slot array, where the index is the variable's
    // number, or in a hash map, where the key is. The map is looked at only if there are no slots.
    // A null object, or one with neither, gets a count of 0.
    if (object != nullptr && object->m_slots != nullptr) {
        for (uint32_t slot = 0; slot < object->m_slotCapacity; ++slot) {
            const RValue& v = object->m_slots[slot];
            if (RValue_Kind(v) == KIND_UNSET) continue;
            w.S32(idBase + static_cast<int32_t>(slot));
            Debug_WriteValue(w, v);
            ++n;
        }
    } else if (object != nullptr && object->m_variables != nullptr) {
        for (int i = 0; i < object->m_variables->GetCapacity(); ++i) {
            const auto& entry = object->m_variables->EntryAt(i);
            // The loop covers the table's whole capacity, so cells with hash 0 hold no entry and
            // are passed over, as are variables not set.
            if (entry.hash == 0 || entry.value == nullptr || RValue_Kind(*entry.value) == KIND_UNSET) continue;
            w.S32(idBase + entry.key);
            Debug_WriteValue(w, *entry.value);
            ++n;
        }
    }
    w.Patch(count, n);
}

void WriteLocals(DebugWriter& w, const ZBObjectBase* locals)
{
    if (locals == nullptr) {
        w.U32(0);
        return;
    }
    WriteVariables(w, locals, 0);
}

uint32_t InstanceId(const ZBObjectBase* object)
{
    // An object that is not an instance is sent as id 0.
    const CInstance* instance = Instance_Of(const_cast<ZBObjectBase*>(object));
    return instance != nullptr ? static_cast<uint32_t>(instance->m_id) : 0;
}

// A frame record and a saved call record share one layout.
void WriteCallRecord(DebugWriter& w, uint64_t code, int32_t pc, const ZBObjectBase* self, const ZBObjectBase* other,
                     int32_t argc, const uint8_t* args, const ZBObjectBase* locals)
{
    w.U64(code);
    w.U32(static_cast<uint32_t>(pc));
    w.U32(InstanceId(self));
    w.U32(InstanceId(other));
    w.U32(static_cast<uint32_t>(std::max(argc, 0)));
    // Arguments lie 16 bytes apart, so argument 2 is read at args + 32.
    for (int32_t i = 0; i < argc && args != nullptr; ++i) Debug_WriteValue(w, VM_Load<RValue>(args + 16 * i));
    WriteLocals(w, locals);
}

// The saved call records below a frame's stack base, newest first.
uint32_t WriteSavedCalls(DebugWriter& w, const VMFrame* frame)
{
    uint32_t n = 0;
    // The record at a stack base describes the caller, and its stackBaseOffset leads to the
    // caller's own base, where the next record lies: an offset of 96 means 96 bytes further up. A
    // negative offset or a null code ends the chain.
    const uint8_t* at = frame->m_stackBase;
    for (int depth = 0; at != nullptr && depth < kSavedCallRecordLimit; ++depth) {
        const auto record = VM_Load<VMCallRecord>(at);
        if (record.stackBaseOffset < 0 || record.code == nullptr) break;
        // The arguments belong to the caller named in the record, so they are looked up from the
        // caller's base and not from the current one.
        const uint8_t* args = VM_LevelArguments(at + record.stackBaseOffset);
        WriteCallRecord(w, CodeAddress(record.code), record.resume->offset, record.self, record.other, record.argumentCount, args,
                        record.locals);
        ++n;
        at += record.stackBaseOffset;
    }
    return n;
}

// Writes the arguments of the running call, then one record for each call around it. The innermost
// frame itself is not among them, as Debug_ReadVMState has already written it.
void WriteCallStack(DebugWriter& w, const VMFrame* frame, bool wanted)
{
    if (!wanted || frame == nullptr) {
        w.U32(kNotFound);
        return;
    }
    const int32_t argc = g_VMArgumentCount;
    w.U32(static_cast<uint32_t>(std::max(argc, 0)));
    for (int32_t i = 0; i < argc && g_VMArguments != nullptr; ++i) Debug_WriteValue(w, g_VMArguments[i]);
    const size_t count = w.Mark();
    uint32_t n = WriteSavedCalls(w, frame);
    for (const VMFrame* outer = frame->m_previous; outer != nullptr; outer = outer->m_previous) {
        WriteCallRecord(w, reinterpret_cast<uintptr_t>(outer->m_code), outer->m_instructionOffset, outer->m_self,
                        outer->m_other, 0, nullptr, outer->m_locals);
        // An outer run adds its own record and those of its script calls: with 2 saved calls it
        // adds 3.
        n += 1 + WriteSavedCalls(w, outer);
    }
    w.Patch(count, n);
}

// Writes the total and the number of elements that will follow, and hands the range back for the
// caller to write. A negative start asks for everything, which is given only up to 50 elements;
// otherwise at most 50 from start on are sent. With 120 elements, start -1 gives 0, start 100
// gives 20 and start 500 gives 0.
void WriteWindow(DebugWriter& w, int32_t total, int32_t start, int32_t& first, int32_t& n)
{
    w.U32(static_cast<uint32_t>(total));
    if (start < 0) {
        first = 0;
        n = total <= kWindowLimit ? total : 0;
    } else {
        first = start;
        n = std::clamp(total - start, 0, kWindowLimit);
    }
    w.U32(static_cast<uint32_t>(n));
}

// Compares addresses only, so it can be asked about a number from a request that may not point at
// an array.
bool SentArray(const SharedArray* array)
{
    return array != nullptr && std::find(g_SentArrays.begin(), g_SentArrays.end(), array) != g_SentArrays.end();
}

// Looks for the address in the object table without following it. The scan covers the table's
// whole capacity for each object asked about.
bool LiveObject(const ZBObjectBase* object)
{
    if (object == nullptr) return false;
    for (int i = 0; i < ObjectTable_Capacity(); ++i) {
        if (ObjectTable_At(i) == object) return true;
    }
    return false;
}

}  // namespace

void Debug_ReleaseSentArrays()
{
    for (SharedArray* array : g_SentArrays) SharedArray_Release(array, nullptr);
    g_SentArrays.clear();
}

// Writes the kind word and then a payload whose size depends on the kind: 8 bytes for numbers,
// bools, addresses and 64-bit integers, 4 for 32-bit integers, text for strings. Other kinds,
// undefined among them, have no payload, so a reader must look at the kind first.
void Debug_WriteValue(DebugWriter& w, const RValue& v)
{
    w.U32(v.kind);
    switch (RValue_Kind(v)) {
    case KIND_NUMBER:
    case KIND_BOOL: w.F64(v.val); break;
    case KIND_STRING: w.Text(v.pRefString != nullptr && v.pRefString->m_text != nullptr ? v.pRefString->m_text : ""); break;
    case KIND_ARRAY:
        // Held until the game runs on, so a request for its rows names a live array.
        if (v.pRefArray != nullptr && !SentArray(v.pRefArray)) {
            // Counted once however often the array is written, because Debug_ReleaseSentArrays
            // gives back exactly one count for each listed array.
            ++v.pRefArray->m_refCount;
            g_SentArrays.push_back(v.pRefArray);
        }
        w.U64(reinterpret_cast<uintptr_t>(v.pRefArray));
        break;
    case KIND_PTR:
    case KIND_OBJECT: w.U64(reinterpret_cast<uintptr_t>(v.ptr)); break;
    case KIND_INT32: w.S32(v.v32); break;
    case KIND_INT64: w.U64(static_cast<uint64_t>(v.v64)); break;
    default: break;
    }
}

// Writes the fixed fields, 79 words of 4 bytes or 80 in a version 2 game, and then the instance's
// own variables with a count.
void Debug_WriteInstance(DebugWriter& w, CInstance* instance)
{
    // A built-in that fails for this instance (no physics body) reads 0.
    const bool suppressed = g_VMErrorsSuppressed;
    // Both error flags are put back after the reads, so a dump leaves no trace in the error state
    // of the script that is being looked at.
    const bool marked = g_VMSuppressedError;
    g_VMErrorsSuppressed = true;
    WriteFields(w, instance, kFieldsBeforeAlarms);
    // An alarm of -1 is sent as 0xFFFFFFFF.
    for (int i = 0; i < 12; ++i) w.U32(AsU32(Builtin(instance, "alarm", i)));
    WriteFields(w, instance, kFieldsAfterAlarms);
    const bool hasSprite = Builtin(instance, "sprite_index") >= 0;
    w.F32(hasSprite ? static_cast<float>(Builtin(instance, "sprite_width")) : 0.0f);
    w.F32(hasSprite ? static_cast<float>(Builtin(instance, "sprite_height")) : 0.0f);
    // The origin is sent scaled: an offset of 16 with an image_xscale of 2 gives 32, and a
    // negative scale gives a negative offset.
    w.F32(hasSprite ? static_cast<float>(Builtin(instance, "sprite_xoffset") * Builtin(instance, "image_xscale")) : 0.0f);
    w.F32(hasSprite ? static_cast<float>(Builtin(instance, "sprite_yoffset") * Builtin(instance, "image_yscale")) : 0.0f);
    WriteFields(w, instance, kPhysicsFields, Builtin(instance, "phy_active") == 0.0);
    WriteFields(w, instance, kTimelineFields);
    if (GameData_Get().runtimeVersion2) w.F32(static_cast<float>(Builtin(instance, "layer")));
    g_VMErrorsSuppressed = suppressed;
    g_VMSuppressedError = marked;
    // The ids start at VARIABLE_ID_BASE, the same numbering as the instance names in
    // Debug_WriteGameStructure.
    WriteVariables(w, instance, VARIABLE_ID_BASE);
}

void Debug_WriteGlobals(DebugWriter& w, bool wanted)
{
    if (!wanted) {
        w.U32(0);
        return;
    }
    // Globals carry their bare slot number, as in the list of global names in the game structure.
    WriteVariables(w, g_pGlobal, 0);
}

void Debug_WriteInstanceList(DebugWriter& w, bool wanted)
{
    // The count word is reserved before the test, so it is in the reply even when no list is
    // wanted or no room is running.
    const size_t count = w.Mark();
    if (!wanted || Run_Room == nullptr) return;
    uint32_t n = 0;
    // Covers the active list of the current room only.
    for (CInstance* instance = Run_Room->m_active.m_first; instance != nullptr; instance = instance->m_next) {
        w.U32(static_cast<uint32_t>(instance->m_id));
        w.U32(static_cast<uint32_t>(instance->m_objectIndex));
        ++n;
    }
    w.Patch(count, n);
}

// Stacks come before maps here, unlike the kind numbers in Debug_ReadDataStructures, where 1 is a
// map and 2 a stack.
void Debug_WriteDSCounts(DebugWriter& w)
{
    w.U32(static_cast<uint32_t>(DS_Lists().count));
    w.U32(static_cast<uint32_t>(DS_Stacks().count));
    w.U32(static_cast<uint32_t>(DS_Maps().count));
    w.U32(static_cast<uint32_t>(DS_Queues().count));
    w.U32(static_cast<uint32_t>(DS_Priorities().count));
    w.U32(static_cast<uint32_t>(DS_Grids().count));
}

// Answers the regular frame query. The flags are only read here and handed back; ProcessQuery acts
// on them after the reply has gone.
void Debug_ReadFrameInfo(DebugWriter& w, DebugRequest& r, int32_t& flags)
{
    uint32_t echo = 0;
    // Both start at 0, so a request without parameters gets 0 as its echo and switches nothing on.
    flags = 0;
    r.U32(echo);
    r.S32(flags);
    w.U32(Debug_IsPaused() ? 1 : 0);
    w.U32(echo);
    const bool version2 = GameData_Get().runtimeVersion2;
    if (version2) {
        const std::vector<float> samples = Debug_TakeFpsSamples();
        w.U32(static_cast<uint32_t>(samples.size()));
        for (float sample : samples) w.F32(sample);
        w.S32(g_Fps);
    } else {
        w.S32(static_cast<int32_t>(Debug_TakeAverageFps()));
    }
    WriteHeapUsed(w);
    w.U64(0);
    if (version2) {
        std::vector<DebugTag>& tags = Debug_Tags();
        w.U16(static_cast<uint16_t>(tags.size()));
        for (const DebugTag& tag : tags) {
            w.U16(tag.kind);
            w.Text(tag.text);
        }
        // Called after the tags have been written, since the reference above still points at the
        // list being sent.
        Debug_TagsSent();
    }
    std::string& captured = Debug_CapturedOutput();
    w.Text(captured);
    // Captured output is delivered once. This reply and the paused form of Debug_ReadVMState draw
    // on the same text, so whichever comes first gets it.
    captured.clear();
    Profiler::WriteFrameData(w.Bytes());
}

// The first word tells which of two forms follows. The flag bits choose the optional parts: 1
// instance list, 2 render state, 4 textures and surfaces, 8 globals, 32 the self instance in full,
// 64 the call stack.
void Debug_ReadVMState(DebugWriter& w, int32_t flags)
{
    w.U32(Debug_IsPaused() ? 1 : 0);
    // A running game gets the short form: globals, data structure counts and instance list. Bits
    // 2, 4, 32 and 64 have no effect here.
    if (!Debug_IsPaused()) {
        Debug_WriteGlobals(w, (flags & 8) != 0);
        Debug_WriteDSCounts(w);
        Debug_WriteInstanceList(w, (flags & 1) != 0);
        return;
    }
    WriteHeapUsed(w);
    w.U64(0);
    const VMFrame* frame = g_pCurrentFrame;
    if (frame != nullptr) {
        w.U64(reinterpret_cast<uintptr_t>(frame->m_code));
        w.U32(static_cast<uint32_t>(frame->m_instructionOffset));
        w.U32(InstanceId(frame->m_self));
        w.U32(InstanceId(frame->m_other));
        WriteLocals(w, frame->m_locals);
        CInstance* self = Instance_Of(frame->m_self);
        // A 1 or 0 word tells whether an instance record follows; it is 0 as well when self is not
        // an instance.
        if ((flags & 32) != 0 && self != nullptr) {
            w.U32(1);
            Debug_WriteInstance(w, self);
        } else {
            w.U32(0);
        }
        WriteCallStack(w, frame, (flags & 64) != 0);
    } else {
        // Paused outside bytecode: all ones stand in for the code address, and the offset, ids,
        // locals, self and call stack are left out.
        w.U64(~uint64_t{0});
    }
    Debug_WriteGlobals(w, (flags & 8) != 0);
    std::string& captured = Debug_CapturedOutput();
    w.Text(captured);
    captured.clear();
    Debug_WriteDSCounts(w);
    Debug_WriteInstanceList(w, (flags & 1) != 0);
    WriteRenderState(w, (flags & 2) != 0);
    WriteTexturesAndSurfaces(w, (flags & 4) != 0);
    w.Text(Debug_TakeErrorText());
}

// For each id asked about, writes the id, a found word and, if that is 1, the whole instance
// record.
void Debug_ReadInstances(DebugWriter& w, DebugRequest& r)
{
    uint32_t count = 0;
    if (!r.Count(count, 4)) return;
    w.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        r.U32(id);
        w.U32(id);
        CInstance* instance = Instance_Find(static_cast<int32_t>(id));
        if (instance == nullptr) {
            w.U32(0);
            continue;
        }
        w.U32(1);
        Debug_WriteInstance(w, instance);
    }
}

void Debug_ReadArrays(DebugWriter& w, DebugRequest& r)
{
    uint32_t count = 0;
    if (!r.Count(count, 12)) return;
    w.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t pointer = 0;
        int32_t firstRow = 0;
        r.U64(pointer);
        r.S32(firstRow);
        w.U64(pointer);
        // The cast alone reads nothing; the array is touched only after SentArray has found the
        // address in the list.
        auto* array = reinterpret_cast<SharedArray*>(static_cast<uintptr_t>(pointer));
        // Only an array an earlier reply sent (and still holds) is read.
        const int32_t rows = SentArray(array) && array->m_rows != nullptr ? array->m_rowCount : 0;
        w.U32(static_cast<uint32_t>(rows));
        int32_t first = firstRow;
        int32_t n = 0;
        if (firstRow < 0) {
            first = 0;
            // A negative first row asks for the whole array, given only up to 10 rows. With 25
            // rows, -1 gives none, and the total sent before tells the debugger to ask again by
            // row.
            n = rows <= kArrayRowLimit ? rows : 0;
        } else {
            // Up to 10 rows from the one asked for: of 25 rows, first row 20 gives 5. A first row
            // past the end gives 0, so the loop below is not entered.
            n = std::clamp(rows - firstRow, 0, kArrayRowLimit);
        }
        w.U32(static_cast<uint32_t>(first));
        w.U32(static_cast<uint32_t>(n));
        for (int32_t row = first; row < first + n; ++row) {
            const SharedArrayRow& r2 = array->m_rows[row];
            w.U32(static_cast<uint32_t>(r2.m_length));
            // An array among the items is itself added to g_SentArrays, so the debugger can ask
            // for nested arrays level by level.
            for (int32_t k = 0; k < r2.m_length; ++k) Debug_WriteValue(w, r2.m_items[k]);
        }
    }
}

void Debug_ReadObjects(DebugWriter& w, DebugRequest& r)
{
    uint32_t count = 0;
    if (!r.Count(count, 8)) return;
    w.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t pointer = 0;
        r.U64(pointer);
        w.U64(pointer);
        auto* object = reinterpret_cast<ZBObjectBase*>(static_cast<uintptr_t>(pointer));
        // A pointer that names no live object is refused, never followed.
        if (!LiveObject(object) || object->m_kind < 0 || object->m_kind > 3) {
            w.U32(0);
            continue;
        }
        w.U32(1);
        const size_t n = w.Mark();
        uint32_t properties = 0;
        if (object->m_variables != nullptr) {
            for (int k = 0; k < object->m_variables->GetCapacity(); ++k) {
                const auto& entry = object->m_variables->EntryAt(k);
                if (entry.hash == 0 || entry.value == nullptr) continue;
                // Properties go out with their names as text, so they can be shown without the
                // name lists of the game structure.
                w.Text(Code_Variable_InstanceSlotName(entry.key));
                Debug_WriteValue(w, *entry.value);
                ++properties;
            }
        } else if (object->m_slots != nullptr) {
            for (uint32_t slot = 0; slot < object->m_slotCapacity; ++slot) {
                if (RValue_Kind(object->m_slots[slot]) == KIND_UNSET) continue;
                w.Text(Code_Variable_InstanceSlotName(static_cast<int>(slot)));
                Debug_WriteValue(w, object->m_slots[slot]);
                ++properties;
            }
        }
        w.Patch(n, properties);
    }
}

// For each structure, echoes kind, index and start, then writes a window of its elements. A case
// that finds its structure ends with continue; one that does not breaks out of the switch to the
// not-found word at the end of the loop.
void Debug_ReadDataStructures(DebugWriter& w, DebugRequest& r)
{
    uint32_t count = 0;
    if (!r.Count(count, 12)) return;
    w.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t kind = 0;
        uint32_t index = 0;
        int32_t start = 0;
        r.U32(kind);
        r.U32(index);
        r.S32(start);
        w.U32(kind);
        w.U32(index);
        // The echoed start is never negative: a request for everything (-1) comes back as 0.
        w.U32(static_cast<uint32_t>(std::max(start, 0)));
        const auto at = static_cast<int32_t>(index);
        int32_t first = 0;
        int32_t n = 0;
        switch (kind) {
        case 0:
            if (CDS_List* list = DS_Lists().Get(at)) {
                WriteWindow(w, list->Size(), start, first, n);
                for (int32_t k = first; k < first + n; ++k) Debug_WriteValue(w, *list->GetValue(k));
                continue;
            }
            break;
        case 1:
            if (CDS_Map* map = DS_Maps().Get(at)) {
                // Held over the size and the whole walk, so that the number announced and the
                // entries written belong to the same state of the map.
                DS_AutoMutex lock;
                WriteWindow(w, map->Size(), start, first, n);
                CDS_MapEntry* entry = map->FindFirst();
                // Steps to the first entry of the window. If start lies past the end the walk
                // stops at null, and n is 0 by then.
                for (int32_t k = 0; k < first && entry != nullptr; ++k) entry = map->FindNext(&entry->m_key);
                for (int32_t k = 0; k < n; ++k) {
                    if (entry == nullptr) {
                        DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", map->Size(), first, n);
                        // The window has already announced n pairs, so missing ones are filled
                        // with undefined keys and values to keep the rest of the reply in step.
                        RValue undefined = RValue_MakeKind(KIND_UNDEFINED);
                        Debug_WriteValue(w, undefined);
                        Debug_WriteValue(w, undefined);
                        continue;
                    }
                    Debug_WriteValue(w, entry->m_key);
                    Debug_WriteValue(w, entry->m_value);
                    entry = map->FindNext(&entry->m_key);
                }
                continue;
            }
            break;
        case 2:
            if (CDS_Stack* stack = DS_Stacks().Get(at)) {
                WriteWindow(w, stack->Size(), start, first, n);
                const std::vector<RValue>& slots = stack->Slots();
                // Listed from the top down: element 0 of the answer is the last slot.
                for (int32_t k = first; k < first + n; ++k) Debug_WriteValue(w, slots[static_cast<size_t>(stack->Size() - 1 - k)]);
                continue;
            }
            break;
        case 3:
            if (CDS_Queue* queue = DS_Queues().Get(at)) {
                WriteWindow(w, queue->Size(), start, first, n);
                const std::vector<RValue>& slots = queue->Slots();
                for (int32_t k = first; k < first + n; ++k) Debug_WriteValue(w, slots[static_cast<size_t>(queue->HeadIndex() + k)]);
                continue;
            }
            break;
        case 4:
            if (CDS_Priority* priority = DS_Priorities().Get(at)) {
                WriteWindow(w, priority->Size(), start, first, n);
                for (int32_t k = first; k < first + n; ++k) {
                    Debug_WriteValue(w, priority->Values()[static_cast<size_t>(k)]);
                    // Each value is followed by its priority as a bare double without a kind word.
                    w.F64(RValue_ToReal(&priority->Priorities()[static_cast<size_t>(k)]));
                }
                continue;
            }
            break;
        case 5:
            if (CDS_Grid* grid = DS_Grids().Get(at)) {
                const int32_t width = grid->Width();
                const int32_t height = grid->Height();
                // Grids use their own header: width, height and the number of columns that follow.
                // For a grid, start is a column.
                w.U32(static_cast<uint32_t>(width));
                w.U32(static_cast<uint32_t>(height));
                int32_t firstColumn = 0;
                int32_t columns = 0;
                if (start < 0) {
                    // The product is taken in 64 bits so that large sizes cannot overflow. A 20 by
                    // 20 grid is 400 cells and goes out whole; 21 by 20 is 420 and sends no
                    // column.
                    columns = int64_t{width} * height <= kGridCellLimit ? width : 0;
                } else if (start < width) {
                    firstColumn = start;
                    // A given start sends that one column at its full height, whatever the size of
                    // the grid. A start at or past the width sends none.
                    columns = 1;
                }
                w.U32(static_cast<uint32_t>(columns));
                // Column by column, with y running fastest.
                for (int32_t x = firstColumn; x < firstColumn + columns; ++x) {
                    for (int32_t y = 0; y < height; ++y) Debug_WriteValue(w, *grid->Cell(x, y));
                }
                continue;
            }
            break;
        default: break;
        }
        w.U32(kNotFound);
    }
}

// Answers one page of 1024 bytes for each buffer asked about, together with its size, type,
// alignment, cursor and the offset really used.
void Debug_ReadBuffers(DebugWriter& w, DebugRequest& r)
{
    uint32_t count = 0;
    if (!r.Count(count, 8)) return;
    w.U32(count);
    for (uint32_t i = 0; i < count; ++i) {
        int32_t index = 0;
        uint32_t page = 0;
        r.S32(index);
        r.U32(page);
        w.U32(static_cast<uint32_t>(index));
        Buffer_Standard* buffer = Buffer_Get(index);
        if (buffer == nullptr) {
            w.U32(kNotFound);
            continue;
        }
        const int32_t size = buffer->Size();
        // 64 bits, as a page number up to 0xFFFFFFFF times 1024 does not fit in 32.
        int64_t offset = int64_t{page} * kBufferPage;
        // A page past the end is replaced by the last one that holds data: with 2500 bytes, page 9
        // becomes offset 2048 and 452 bytes follow. The minus 1 matters at exact multiples, where
        // 2048 bytes give offset 1024 and not an empty page. An empty buffer gives offset 0 and
        // length 0.
        if (offset >= size) offset = size > 0 ? (int64_t{size} - 1) / kBufferPage * kBufferPage : 0;
        const auto length = static_cast<int32_t>(std::min<int64_t>(size - offset, kBufferPage));
        w.U32(static_cast<uint32_t>(size));
        w.U32(static_cast<uint32_t>(buffer->Type()));
        w.U32(static_cast<uint32_t>(buffer->Alignment()));
        w.U32(static_cast<uint32_t>(buffer->Cursor()));
        w.U32(static_cast<uint32_t>(offset));
        w.U32(static_cast<uint32_t>(length));
        if (length > 0 && buffer->Data() != nullptr) w.Bytes(buffer->Data() + offset, static_cast<size_t>(length));
    }
}

// Answers the pixels of textures or surfaces: slot, surface, width, height, byte size and data for
// each, or the single word -1 for one that cannot be read.
void Debug_ReadImages(DebugWriter& w, DebugRequest& r)
{
    uint32_t count = 0;
    if (!r.Count(count, 8)) {
        w.U32(0);
        return;
    }
    w.U32(count);
    // Pixel bytes in this reply so far, checked against kImageReplyLimit before each read.
    uint64_t sent = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t index = 0;
        uint32_t textureFlag = 0;
        r.U32(index);
        r.U32(textureFlag);
        // Both numbers are handles looked up in their tables; nothing else of them is used.
        const auto handle = static_cast<int32_t>(index);
        int slot = -1;
        int surface = -1;
        // With the flag set the number is a texture slot and the surface is reported as -1.
        // Otherwise it is a surface handle, and the slot comes from that surface; an unknown
        // handle leaves the slot at -1.
        if (textureFlag != 0) {
            slot = handle;
        } else if (const CSurface* found = GR_Surface_Find(handle); found != nullptr) {
            surface = found->id;
            slot = found->texture;
        }
        DeviceTexture* texture = GR_Device() != nullptr ? GR_Texture_Get(slot) : nullptr;
        // 4 bytes per pixel, multiplied in 64 bits: 4096 by 4096 gives 64 MiB, so four such images
        // fill the reply and a fifth is answered with -1.
        const uint64_t bytes = texture != nullptr && texture->width > 0 && texture->height > 0
                                   ? uint64_t(texture->width) * uint64_t(texture->height) * 4
                                   : 0;
        uint32_t* pixels = nullptr;
        if (bytes != 0 && sent + bytes <= kImageReplyLimit) {
            pixels = GR_Texture_ReadPixels(texture, 0, 0, texture->width, texture->height);
        }
        if (pixels == nullptr) {
            w.S32(-1);
            continue;
        }
        w.S32(slot);
        w.S32(surface);
        w.U32(static_cast<uint32_t>(texture->width));
        w.U32(static_cast<uint32_t>(texture->height));
        w.U32(static_cast<uint32_t>(bytes));
        w.Bytes(pixels, static_cast<size_t>(bytes));
        // The pixels are a block of their own, copied into the reply by now, and must be freed for
        // each image read.
        MemoryManager_Free(pixels);
        sent += bytes;
    }
}

// Writes the static description of the loaded game: code, objects, scripts, functions, variable
// names, rooms and timelines. The larger parts start with a tag word. Lists that skip entries get
// a patched count, while those written without gaps give their count first and let the position
// stand for the index.
void Debug_WriteGameStructure(DebugWriter& w)
{
    w.U32(0x5645525Fu);  // VER_
    w.U32(8);
    w.U32(0);  // OS_GetBuildNumber

    w.U32(0x434F4445u);  // CODE
    const size_t codes = w.Mark();
    uint32_t codeCount = 0;
    // One record per code index, whichever of its code objects comes first.
    std::vector<bool> written;
    for (const CCode* code = Code_ListHead(); code != nullptr; code = code->m_next) {
        if (code->m_index < 0 || !Code_OfLoadedGame(code)) continue;
        const auto index = static_cast<size_t>(code->m_index);
        if (index < written.size() && written[index]) continue;
        // Indexes can come in any order, so the table grows to fit: index 7 as the first one makes
        // it 8 long.
        if (index >= written.size()) written.resize(index + 1, false);
        written[index] = true;
        w.U32(static_cast<uint32_t>(code->m_index));
        w.Text(code->m_name);
        if (code->m_entryOffset != 0 || code->m_bytecode == nullptr) {
            // Code that starts inside another's bytes, or has none (compiled code).
            w.U32(0);
        } else {
            w.BytesPadded(code->m_bytecode->m_code, static_cast<size_t>(code->m_bytecode->m_size));
        }
        ++codeCount;
    }
    w.Patch(codes, codeCount);
    DebugConsole->Output("%d code buffers added (%d)\n", static_cast<int>(codeCount), static_cast<int>(w.Size()));

    w.U32(0x4F424A5Fu);  // OBJ_
    const size_t objects = w.Mark();
    uint32_t objectCount = 0;
    for (int32_t i = 0; i < Object_Count(); ++i) {
        CObject* object = Object_Data(i);
        if (object == nullptr) continue;
        w.U32(static_cast<uint32_t>(i));
        // Only the solid, visible and persistent bits are sent; other flags of the object are
        // masked out.
        w.U32(object->m_flags & (OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT));
        w.U32(static_cast<uint32_t>(object->m_spriteIndex));
        w.U32(static_cast<uint32_t>(object->m_maskIndex));
        w.U32(static_cast<uint32_t>(object->m_depth));
        w.U32(static_cast<uint32_t>(object->m_parentIndex));
        w.Text(object->m_name);
        for (int type = 0; type < EVENT_TYPE_COUNT; ++type) {
            const std::vector<ObjectEvent>& events = object->m_events[type];
            // Written for each event type, even when it is 0, since the type itself is not sent
            // and follows from the position.
            w.U32(static_cast<uint32_t>(events.size()));
            for (const ObjectEvent& e : events) {
                const CCode* code = e.event != nullptr ? e.event->m_code : nullptr;
                w.U32(static_cast<uint32_t>(e.subNumber));
                // An event without code keeps its place with index -1, address 0 and a null name.
                w.U32(static_cast<uint32_t>(code != nullptr ? code->m_index : -1));
                w.U64(CodeAddress(code));
                w.Text(code != nullptr ? code->m_name : nullptr);
            }
        }
        ++objectCount;
    }
    w.Patch(objects, objectCount);

    w.U32(0x53435254u);  // SCRT
    const size_t scripts = w.Mark();
    uint32_t scriptCount = 0;
    for (int32_t i = 0; i < Script_Count(); ++i) {
        const CScript* script = Script_Data(i);
        if (script == nullptr) continue;
        const CCode* code = script->GetCode();
        const int32_t codeIndex = code != nullptr ? code->m_index : -1;
        w.U32(static_cast<uint32_t>(codeIndex));
        // The two addresses exist only for a script with code, so a reader must test the index
        // before reading on. An index from 0 up also means that code is not null.
        if (codeIndex >= 0) {
            w.U64(CodeAddress(code));
            // Where the script itself starts: several can share one block of bytecode, so a block
            // at 0x5000 with an entry offset of 0x40 gives 0x5040.
            w.U64(CodeAddress(code) + static_cast<uint64_t>(code->m_entryOffset));
        }
        w.Text(script->m_name);
        ++scriptCount;
    }
    w.Patch(scripts, scriptCount);

    w.U32(0x46554E43u);  // FUNC
    w.U32(static_cast<uint32_t>(FunctionTable_Count()));
    for (int i = 0; i < FunctionTable_Count(); ++i) {
        const char* name = nullptr;
        Function_GetInfo(i, &name, nullptr, nullptr, nullptr);
        w.Text(name);
    }
    const bool version2 = GameData_Get().runtimeVersion2;
    // The built-in names, and the strings further down, are sent only for games that are not
    // version 2; a reader must know the version to find what follows.
    if (!version2) {
        int named = 0;
        while (named < Variable_BuiltIn_Count() && Variable_BuiltIn_GetName(named) != nullptr) ++named;
        // Only the names before the first null one are counted and sent.
        w.U32(static_cast<uint32_t>(named));
        for (int i = 0; i < named; ++i) w.Text(Variable_BuiltIn_GetName(i));
    }
    const size_t globals = w.Mark();
    uint32_t globalCount = 0;
    for (int slot : Code_Variable_GlobalSlots()) {
        w.S32(slot);
        // The name lookup wants the number with VARIABLE_ID_BASE added, although the id sent just
        // before is the bare slot.
        w.Text(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_GLOBAL, VARIABLE_ID_BASE + slot));
        ++globalCount;
    }
    w.Patch(globals, globalCount);
    const size_t instances = w.Mark();
    uint32_t instanceCount = 0;
    for (int slot = 0; slot < g_InstanceVariableCount; ++slot) {
        const std::string name = Code_Variable_InstanceSlotName(slot);
        // Slots without a name are left out, which is why each entry carries its id and the count
        // is patched.
        if (name.empty()) continue;
        w.S32(VARIABLE_ID_BASE + slot);
        w.Text(name);
        ++instanceCount;
    }
    w.Patch(instances, instanceCount);
    const size_t tables = w.Mark();
    uint32_t tableCount = 0;
    Code_Variable_ForEachLocalTable([&](const std::string& codeName, const std::vector<std::string>& names) {
        w.Text(codeName);
        w.U32(static_cast<uint32_t>(names.size()));
        for (size_t j = 0; j < names.size(); ++j) {
            // The third name of a table gets id 200002. The numbering starts again for each code.
            w.S32(kLocalIdBase + static_cast<int32_t>(j));
            w.Text(names[j]);
        }
        ++tableCount;
    });
    w.Patch(tables, tableCount);
    if (!version2) {
        w.U64(0);
        const uint32_t strings = GameData_Get().strgCount;
        w.U32(strings);
        for (uint32_t i = 0; i < strings; ++i) w.Text(GameData_String(i));
    }

    w.U32(0x43434F44u);  // CCOD
    w.U32(static_cast<uint32_t>(Room_Count()));
    // A null room still writes its name, creation code and count words, so the position in the
    // list remains the room index.
    for (int32_t i = 0; i < Room_Count(); ++i) {
        const CRoom* room = Room_Data(i);
        w.Text(room != nullptr ? room->m_name.c_str() : nullptr);
        const CCode* creation = room != nullptr ? room->m_creationCode : nullptr;
        if (creation != nullptr) {
            w.U32(static_cast<uint32_t>(creation->m_index));
            w.U64(CodeAddress(creation));
        } else {
            // No address follows in this case, unlike the branch above.
            w.U32(kNotFound);
        }
        const size_t placed = w.Mark();
        uint32_t placedCount = 0;
        if (room != nullptr && room->m_template != nullptr) {
            for (const RoomInstance& instance : room->m_template->instances) {
                // Only placed instances with an object and a creation code of their own are
                // listed.
                if (instance.objectIndex < 0 || instance.creationCode < 0) continue;
                const CCode* code = Code_Data(instance.creationCode);
                w.U32(static_cast<uint32_t>(code != nullptr ? code->m_index : -1));
                w.U64(CodeAddress(code));
                w.Text(code != nullptr ? code->m_name : nullptr);
                w.U32(static_cast<uint32_t>(instance.objectIndex));
                ++placedCount;
            }
        }
        w.Patch(placed, placedCount);
    }

    w.U32(0x544D4C4Eu);  // TMLN
    w.U32(static_cast<uint32_t>(TimeLine_Count()));
    for (int32_t i = 0; i < TimeLine_Count(); ++i) {
        const CTimeLine* timeLine = TimeLine_Data(i);
        w.Text(TimeLine_Name(i));
        // A null timeline still has its name and a moment count of 0 in the list, so positions
        // match timeline indexes.
        const int moments = timeLine != nullptr ? timeLine->GetMomentCount() : 0;
        w.U32(static_cast<uint32_t>(moments));
        for (int m = 0; m < moments; ++m) {
            w.U32(static_cast<uint32_t>(timeLine->GetMomentTime(m)));
            // The word is either the address of an event or, with its lowest bit set, a script.
            // Only an event's code is sent; a script or an empty moment gives index -1 and address
            // 0.
            const uintptr_t entry = timeLine->GetMomentEvent(m);
            // An odd word names a script, not an event.
            const CEvent* event = entry != 0 && (entry & 1) == 0 ? reinterpret_cast<const CEvent*>(entry) : nullptr;
            const CCode* code = event != nullptr ? event->m_code : nullptr;
            w.U32(static_cast<uint32_t>(code != nullptr ? code->m_index : -1));
            w.U64(CodeAddress(code));
        }
    }
}

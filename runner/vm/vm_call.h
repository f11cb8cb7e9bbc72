#pragma once
// Script calls inside a bytecode run. The callee runs on the caller's stack
// cell and frame: a call record below the callee's arguments saves the
// caller's state, and VM_PopFrame brings it back and releases the arguments.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runner/object/code.h"
#include "runner/script/value.h"
#include "runner/script/vm_error.h"
#include "runner/vm/vm_decoded.h"
#include "runner/vm/vm_frame.h"

class CScript;
class ZBObjectBase;

inline constexpr uint32_t VM_CALL_FLAG_NO_LOCALS = 4;

// A new "Locals" object of slotCount unset slots.
ZBObjectBase* VM_CreateLocals(int32_t slotCount);

// Enters script with the argc values at args (the top of the stack); returns
// the callee's stack pointer.
uint8_t* VM_CallScript(CScript* script, int32_t argc, uint8_t* args, VMFrame* frame, ZBObjectBase* locals,
                       ZBObjectBase* firstSlotObject);
// Moves the run to a cell at least twice as large when fewer than bytes +
// 1024 bytes lie below sp; every pointer into the stack moves by the same
// distance. A cell that would pass VM_STACK_LIMIT is a stack overflow.
uint8_t* VM_GrowStack(uint8_t* sp, VMFrame* frame, int32_t bytes = 0);
// Disposes of the locals of script calls that never returned (a run ended by
// an error); leaves the frame at its outermost level.
void VM_UnwindCalls(VMFrame* frame);

// Releases the values from args up to end, in order.
void VM_ReleaseArguments(uint8_t* args, uint8_t* end);

// Frees a script call's own locals (out of line: the common call has none).
void VM_FreeCallLocals(ZBObjectBase* locals);

// Points the frame at a decoded code object's buffer and names (all of
// them follow from the code object, so a frame already on it has them).
inline void VM_EnterCode(VMFrame* f, CCode* code)
{
    VMBuffer* buffer = code->m_bytecode;
    f->m_buffer = buffer;
    f->m_currentCode = code;
    f->m_code = buffer->m_code;
    f->m_codeSize = buffer->m_size;
    f->m_handlers = buffer->m_handlers;
    f->m_indexMap = buffer->m_indexMap;
    f->m_debugInfo = code->m_debugInfo;
    f->m_source = code->m_source;
    f->m_name = code->m_name;
}

// What the run loop sets while it runs a code object's instructions itself:
// the code and its buffer. The rest of what VM_EnterCode sets it brings up
// to date (VM_EnterCode) before anything else can read the frame.
inline void VM_EnterCodeInLoop(VMFrame* f, CCode* code)
{
    f->m_currentCode = code;
    f->m_buffer = code->m_bytecode;
}

// The ordinal of the instruction a code object starts at.
inline int32_t VM_EntryOrdinal(const CCode* code)
{
    const VMBuffer* buffer = code->m_bytecode;
    return (code->m_entryOffset >= 0 && code->m_entryOffset <= buffer->m_size)
               ? buffer->m_indexMap[code->m_entryOffset / 4]
               : 0;
}

// The call proper, shared by VM_CallScript and the run loop's inline call:
// code has bytecode, decoded, and its entry ordinal is entryOrdinal; the argc
// values at args lie in the caller's part of the stack and the cell has its
// margin below them. Saves the caller's state in a record below the
// arguments and enters the callee with locals made on first need (none at
// all for a script that asks for none). Returns the callee's stack pointer.
// The caller resumes at its decoded instruction resume. The run loop, which
// keeps its position itself until it hands over, leaves the frame's program
// counter and ordinal alone (setPosition false), and so the code's names
// (VM_EnterCodeInLoop).
[[gnu::always_inline]] inline uint8_t* VM_EnterDecodedScriptAt(CCode* code, int32_t argc, uint8_t* args, VMFrame* f,
                                                               const VMDecoded* resume, int32_t entryOrdinal,
                                                               bool setPosition = true)
{
    // Calls cost no native stack: the depth bound is what ends a recursion.
    if (f->m_callDepth >= VM_MAX_CALL_DEPTH) [[unlikely]] VM_ReportStackOverflow(f->m_name);
    uint8_t* sp = args - VM_CALL_RECORD_SIZE;
    // Field by field into the cell: a record built aside and copied whole
    // would be read back in pieces before its stores have landed.
#define STORE_FIELD(field, value) VM_Store(sp + offsetof(VMCallRecord, field), value)
    std::memcpy(sp, VM_LevelState(f), VM_LEVEL_STATE_SIZE);
    STORE_FIELD(code, f->m_currentCode);
    STORE_FIELD(resume, resume);
    STORE_FIELD(argumentCount, g_VMArgumentCount);
    STORE_FIELD(stackBaseOffset, static_cast<int32_t>(f->m_stackBase - sp));
#undef STORE_FIELD

    // A script calling itself finds the frame on its code already.
    if (code != f->m_currentCode) {
        if (setPosition) VM_EnterCode(f, code);
        else VM_EnterCodeInLoop(f, code);
    }
    if (setPosition) {
        f->m_pc = code->m_entryOffset;
        f->m_ordinal = entryOrdinal;
    }
    f->m_stackBase = sp;
    g_VMArgumentCount = argc;
    g_VMArguments = reinterpret_cast<RValue*>(args);
    if ((static_cast<uint32_t>(code->m_callFlags) & VM_CALL_FLAG_NO_LOCALS) != 0) {
        f->m_localsSupplied = true;
        f->m_locals = nullptr;
        f->m_pendingLocals = -1;
    } else {
        // Made when the script first needs them: most calls never do.
        f->m_localsSupplied = false;
        f->m_locals = nullptr;
        f->m_pendingLocals = code->m_localCount;
    }
    ++f->m_callDepth;
    return sp;
}

// Enters code (decoding it first if need be) from a handler: the caller
// resumes at the frame's position.
inline uint8_t* VM_EnterScript(CCode* code, int32_t argc, uint8_t* args, VMFrame* f)
{
    if (code->m_bytecode->m_handlers == nullptr) code->m_bytecode->Decode();
    return VM_EnterDecodedScriptAt(code, argc, args, f, f->m_buffer->m_decoded + f->m_ordinal, VM_EntryOrdinal(code));
}

// Whether any of the passed values at arguments holds a reference to
// release. The kinds alone tell; the common call passes numbers. One and two
// arguments, the commonest, are looked at without the loop.
[[gnu::always_inline]] inline bool VM_ArgumentsHoldReferences(const uint8_t* arguments, int32_t passed)
{
    const auto releasableAt = [](const uint8_t* at) {
        return ((VM_Load<uint32_t>(at + offsetof(RValue, kind)) - 1u) & KIND_MASK) < 4u;
    };
    if (passed == 1) return releasableAt(arguments);
    if (passed == 2) return releasableAt(arguments) || releasableAt(arguments + 16);
    bool releasable = false;
    for (int32_t k = 0; k < passed; ++k) releasable |= releasableAt(arguments + k * 16);
    return releasable;
}

// What a returning script leaves behind: its own locals (unless supplied)
// and the references its arguments, from arguments to end, hold.
void VM_ReleaseCallee(VMFrame* frame, uint8_t* arguments, uint8_t* end);

// Leaves the current script from a handler or the end of its code (the run
// loop returns on its own): the caller's state comes back from the record,
// the callee's locals and arguments are released. Returns the stack
// position just above the arguments.
inline uint8_t* VM_PopFrame(VMFrame* f)
{
    --f->m_callDepth;
    uint8_t* recordAt = f->m_stackBase;
#define LOAD_FIELD(field) VM_Load<decltype(VMCallRecord::field)>(recordAt + offsetof(VMCallRecord, field))
    CCode* code = LOAD_FIELD(code);
    if (code == nullptr) return VM_LevelArguments(recordAt);
    if (code != f->m_currentCode) VM_EnterCode(f, code);
    const VMDecoded* resume = LOAD_FIELD(resume);
    f->m_pc = resume->offset;
    f->m_ordinal = static_cast<int32_t>(resume - f->m_buffer->m_decoded);
    uint8_t* above = VM_LevelArguments(recordAt);
    uint8_t* const end = above + int64_t{g_VMArgumentCount} * 16;
    VM_ReleaseCallee(f, above, end);
    if (above < end) above = end;
    // Read after the release, which leaves the record alone: nothing is held
    // across it.
    std::memcpy(VM_LevelState(f), recordAt, VM_LEVEL_STATE_SIZE);
    const int32_t argumentCount = LOAD_FIELD(argumentCount);
    uint8_t* const callerBase = recordAt + LOAD_FIELD(stackBaseOffset);
#undef LOAD_FIELD
    g_VMArguments = reinterpret_cast<RValue*>(VM_LevelArguments(callerBase));
    g_VMArgumentCount = argumentCount;
    f->m_stackBase = callerBase;
    return above;
}

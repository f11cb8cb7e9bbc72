#pragma once
// The state of one bytecode run, and the process-wide chain of runs.
//
// A run owns one stack cell; from its high end down the cell holds the run's
// argument values, the outermost call record, then the operand stack, which
// grows towards lower addresses. Script calls inside the run push a call
// record (VMCallRecord) below the callee's arguments on the same cell. Every
// pointer into the cell (stack base, argument pointer, stack pointer) moves
// together when the cell grows (VM_GrowStack); call records therefore keep
// distances above themselves, which growth leaves unchanged, never
// addresses.

#include <cstddef>
#include <cstdint>

#include "runner/vm/bytecode.h"

class CInstance;
class CCode;
class ZBObjectBase;
struct RValue;
struct StackTraceFrame;
struct VMDecoded;

inline constexpr int32_t VM_STACK_CELL_SIZE = 32768;
inline constexpr int32_t VM_STACK_GROW_MARGIN = 1024;
// A cell that runs short moves to one at least twice its size, so pushes
// cost amortised constant time however deep a run goes.
inline constexpr int32_t VM_STACK_GROWTH_FACTOR = 2;
// The bounds of one run's own stack, far beyond what a game's code needs:
// passing either is reported as a stack overflow of the running code. A
// script call costs its record and arguments on the cell and no native
// stack, so without them endless recursion would only end with the memory.
inline constexpr int32_t VM_STACK_LIMIT = 256 * 1024 * 1024;
inline constexpr int32_t VM_MAX_CALL_DEPTH = 100000;

struct VMFrame {
    VMFrame* m_callee = nullptr;
    VMFrame* m_previous = nullptr;
    uint8_t* m_stackCell = nullptr;
    // The running level's locals and objects, laid out as a call record
    // keeps them (VM_LEVEL_STATE_SIZE bytes from m_locals): a call saves
    // them and its return brings them back as one block.
    ZBObjectBase* m_locals = nullptr;
    // Slot count of locals a script call is due but has not needed yet
    // (VM_FrameLocals makes them); -1 when none are due.
    int32_t m_pendingLocals = -1;
    bool m_localsSupplied = false;
    // The objects the code runs for: instances, or the global object while
    // global initialisation runs (Instance_Of tells them apart).
    ZBObjectBase* m_self = nullptr;
    ZBObjectBase* m_other = nullptr;
    const uint8_t* m_code = nullptr;
    uint8_t* m_stackBase = nullptr;
    VMBuffer* m_buffer = nullptr;
    CCode* m_currentCode = nullptr;
    const char* m_name = nullptr;   // the running script or event
    VMBuffer* m_debugInfo = nullptr;
    const char* m_source = nullptr;
    int32_t m_stackCellSize = 0;
    int32_t m_pc = 0;               // byte offset of the next instruction
    int32_t m_ordinal = 0;          // of the next handler in the decoded table
    int32_t m_callDepth = 0;        // script calls active inside this run
    int32_t m_codeSize = 0;
    int32_t m_instructionOffset = 0;
    VMHandler* m_handlers = nullptr;
    int32_t* m_indexMap = nullptr;
    // The innermost native stack-trace frame when the run began: the frames
    // linked above it were linked inside this run (VM_DescribeCallStack).
    const StackTraceFrame* m_traceAtStart = nullptr;
    // Set when a quit request ended the run before its end (VM_ExecLoop
    // then drops what its stack holds).
    bool m_endedByQuit = false;
};

// A script call's saved caller state, written below the callee's arguments:
// what the callee changes and the caller cannot rebuild. The code pointer
// stands for the buffer, names and debug information, which all come from
// it. Stack positions are distances above the record. Every level's
// arguments lie just above its own record, so the caller's are found from
// its stack base and never saved.
struct VMCallRecord {
    // The caller's level state, as the frame holds it.
    ZBObjectBase* locals;
    int32_t pendingLocals;
    bool localsSupplied;
    uint8_t padding[3];
    ZBObjectBase* self;
    ZBObjectBase* other;
    CCode* code;
    // The caller's instruction after the call, among its code's decoded
    // entries (its offset is the caller's program counter).
    const VMDecoded* resume;
    int32_t argumentCount;
    int32_t stackBaseOffset;  // -1: the outermost record of a run
};
// Kept a multiple of 16 so the values around it stay as aligned as the cell.
inline constexpr int32_t VM_CALL_RECORD_SIZE = (sizeof(VMCallRecord) + 15) / 16 * 16;

// The frame's level state and the record's copy of it lie alike.
inline constexpr int32_t VM_LEVEL_STATE_SIZE = offsetof(VMCallRecord, code);
static_assert(offsetof(VMCallRecord, locals) == 0 &&
                  offsetof(VMFrame, m_pendingLocals) - offsetof(VMFrame, m_locals) == offsetof(VMCallRecord, pendingLocals) &&
                  offsetof(VMFrame, m_localsSupplied) - offsetof(VMFrame, m_locals) ==
                      offsetof(VMCallRecord, localsSupplied) &&
                  offsetof(VMFrame, m_self) - offsetof(VMFrame, m_locals) == offsetof(VMCallRecord, self) &&
                  offsetof(VMFrame, m_other) - offsetof(VMFrame, m_locals) == offsetof(VMCallRecord, other) &&
                  VM_LEVEL_STATE_SIZE == 32,
              "a call record keeps the level state as the frame lays it out");

// The frame's level state, as bytes (VM_LEVEL_STATE_SIZE of them).
inline uint8_t* VM_LevelState(VMFrame* frame) { return reinterpret_cast<uint8_t*>(frame) + offsetof(VMFrame, m_locals); }

// The arguments of the level whose record lies at record (a stack base).
inline uint8_t* VM_LevelArguments(uint8_t* record) { return record + VM_CALL_RECORD_SIZE; }
inline const uint8_t* VM_LevelArguments(const uint8_t* record) { return record + VM_CALL_RECORD_SIZE; }

// The running script's locals object, made on first need.
ZBObjectBase* VM_FrameLocals(VMFrame* frame);

// The innermost running frame (null outside any run).
extern VMFrame* g_pCurrentFrame;
// The interpreter's current arguments: those of the script running in the
// current frame, or those Script_Perform made current for the script it runs.
// The argument built-in variables read and write them.
extern RValue* g_VMArguments;
extern int32_t g_VMArgumentCount;

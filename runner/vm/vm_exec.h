#pragma once
// Running bytecode: a run takes a stack cell, links its frame in front of the
// current one, runs the ordinary loop over the decoded handler table until
// the outermost program counter reaches the code size, and gives everything
// back. Runs nest when a built-in called from bytecode runs code again.

#include <cstdint>

#include "runner/vm/vm_frame.h"

class CCode;
class CInstance;
class ZBObjectBase;
struct RValue;

// Runs a code object's bytecode. result (may be null) receives the top
// value of the stack when the run ends with one there.
void VM_ExecCode(CCode* code, ZBObjectBase* self, ZBObjectBase* other, RValue* result, ZBObjectBase* locals, int argc,
                 RValue* args, RValue* firstSlotObject);
void VM_ExecLoop(VMFrame* frame, RValue* result);
// The loop runs take while a debugger is connected (vm_exec_debug.cpp).
void VM_ExecLoopDebug(VMFrame* frame, RValue* result);
// What both loops do around the instructions. Entering at the frame's
// program counter: false (reported) when it lies outside the code or inside
// an instruction. After the instructions stop: a quit drops the run's calls
// and stack, a thrown exception resumes in its handler, a script call that
// ran off its end returns the number 0; true when the run goes on from the
// program counter (sp follows the stack). Ending: the caller's argument count
// back, and the value on top of the stack, if any, into result.
bool VM_RunCanEnterAtPc(VMFrame* frame);
bool VM_RunGoesOnAfterStop(VMFrame* frame, uint8_t*& sp);
void VM_EndRun(VMFrame* frame, uint8_t* sp, RValue* result, int32_t savedArgumentCount);
// A break with code 0: the breakpoint handling (rewind: the breakpoint word
// stood over the instruction at the frame's instruction offset).
uint8_t* VM_DebugBreak(uint8_t* sp, VMFrame* frame, bool rewind);

// The instruction budget: how many more instructions the runs may execute.
// When it is spent the run in progress ends with an error, and so does every
// later run until the budget is set again. Unlimited unless a host sets it
// (a watchdog that must not hang on a game's endless loop).
inline constexpr uint64_t VM_UNLIMITED_INSTRUCTIONS = UINT64_MAX;
void VM_SetInstructionBudget(uint64_t instructions);
uint64_t VM_InstructionBudget();

// Counts branches; the window's messages are pumped every 4096 of them, so
// a long loop keeps the window alive and a quit request is seen.
extern uint64_t g_VMBranchCount;

// With a quit request pending (g_QuitPending), ends the run at once and
// says so in the log: the run's script calls are left and its stack dropped.
// Branches and script calls ask, so code that never returns cannot keep the
// game from quitting. True when the run ended.
bool VM_EndRunIfQuitting(VMFrame* frame);

// Moves the frame to the branch target of the instruction at its current
// instruction offset; a target outside the code or inside an instruction is
// reported and ends the run. Returns false when it did not jump.
bool VM_Jump(VMFrame* frame, uint32_t word);

// Makes sure `bytes` may be pushed below sp, growing the cell when needed
// (every pointer into the stack moves with it); returns the new sp.
uint8_t* VM_Reserve(uint8_t* sp, VMFrame* frame, int32_t bytes);

// The paths that need the script-object runtime (its exceptions, object
// scopes) report through VM_Error until that runtime exists.
void VM_ReportObjectRuntimeMissing(VMFrame* frame, const char* message);

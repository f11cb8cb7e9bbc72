// The interpreter's debugger loop: taken by every run while a debugger is
// connected, or while the frame is profiled. It reads each instruction word
// from the code itself (where the ordinary loop runs the pre-decoded form),
// so that breakpoint words written into the code are seen; it serves the
// link during long runs, stops where a step request asks, and gives each
// script call of a profiled frame its own section (the ordinary loop enters
// scripts without leaving itself).

#include <cstring>

#include "runner/core/game_data.h"
#include "runner/debugger/debugger.h"
#include "runner/debugger/profiler.h"
#include "runner/object/code.h"
#include "runner/script/vm_error.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_frame.h"
#include "runner/vm/vm_handlers.h"

namespace {

// A break with code 0, which the breakpoint handling takes as a stop.
constexpr uint32_t kStepStopWord = 0xFF0F0000u;

uint32_t WordAt(const VMFrame* f, int32_t offset)
{
    if (f->m_codeSize - offset < 4) return 0;  // a trailing fragment reads as zeros
    return VM_Load<uint32_t>(f->m_code + offset);
}

// Runs one instruction word at the frame's program counter; false when it
// could not (the error has been reported).
bool RunWord(VMFrame* f, uint8_t*& sp, uint32_t word)
{
    const int32_t offset = f->m_pc;
    const uint32_t length = VM_InstructionLength(word);
    if (int64_t{offset} + length > f->m_codeSize) {
        f->m_instructionOffset = offset;
        VM_Error(f, "Instruction at %d reads past the end of the code (%d bytes)", offset, f->m_codeSize);
        return false;
    }
    if (sp - f->m_stackCell < VM_STACK_GROW_MARGIN) sp = VM_GrowStack(sp, f);
    const uint8_t* code = f->m_code;
    f->m_instructionOffset = offset;
    f->m_pc = offset + static_cast<int32_t>(length);
    f->m_ordinal = f->m_indexMap[offset / 4] + 1;
    const VMHandler handler = VM_DecodedHandler(word, code + offset + 4, code + f->m_codeSize);
    sp = handler(word, sp, code + offset + 4, f);
    return true;
}

// One profiler section per script call the run has entered.
void SyncScriptSections(const VMFrame* f, int32_t& open)
{
    while (open < f->m_callDepth) {
        const CCode* code = f->m_currentCode;
        Profiler::Begin(PROFILE_CODE, code != nullptr ? static_cast<uint32_t>(code->m_index) : 0x0FFFFFFFu);
        ++open;
    }
    while (open > f->m_callDepth) {
        Profiler::End();
        --open;
    }
}

uint8_t* RunInstructionsDebug(VMFrame* f, uint8_t* sp, bool profiling, int32_t& open)
{
    while (f->m_pc < f->m_codeSize) {
        const uint64_t left = VM_InstructionBudget();
        if (left == 0) {
            f->m_instructionOffset = f->m_pc;
            VM_Error(f, "The instruction budget is spent");
            return sp;
        }
        VM_SetInstructionBudget(left - 1);
        Debug_InterpreterPoll();
        uint32_t word = WordAt(f, f->m_pc);
        if (Debug_StepStopsAt(f, f->m_pc)) {
            Debug_StepStopped();
            word = kStepStopWord;
        }
        if (!RunWord(f, sp, word)) return sp;
        if (profiling && open != f->m_callDepth) SyncScriptSections(f, open);
    }
    return sp;
}

}  // namespace

void VM_ExecLoopDebug(VMFrame* f, RValue* result)
{
    VM_CheckStack(f->m_name);
    const int32_t savedCount = g_VMArgumentCount;
    g_pCurrentFrame = f;
    uint8_t* sp = f->m_stackBase;
    const bool profiling = g_ProfilingThisFrame;
    int32_t open = 0;
    for (;;) {
        if (!VM_RunCanEnterAtPc(f)) break;
        if (f->m_pc < f->m_codeSize) sp = RunInstructionsDebug(f, sp, profiling, open);
        if (!VM_RunGoesOnAfterStop(f, sp)) break;
        // A script call left or unwound: its section ends with it.
        if (profiling) SyncScriptSections(f, open);
    }
    // Sections of calls a quit or an exception left.
    for (; profiling && open > 0; --open) Profiler::End();
    VM_EndRun(f, sp, result, savedCount);
}

uint8_t* VM_DebugBreak(uint8_t* sp, VMFrame* f, bool rewind)
{
    // The instruction the breakpoint word stands over.
    const int32_t at = rewind ? f->m_instructionOffset : f->m_pc;
    const bool waits = Debug_ServerExists() && Debug_BreakWanted(f->m_code + at, GameData_Get().runtimeVersion2);
    // Requests are served with the code as it is.
    const bool applied = Debug_BreakpointsApplied();
    Debug_RestoreBreakpoints();
    if (waits) {
        Profiler::Pause(true);
        Debug_WaitForResume();
    }
    // A break the code holds itself (no breakpoint stood there) is done
    // with; the displaced instruction runs now.
    if (rewind && at < f->m_codeSize && (WordAt(f, at) >> 24) != 0xFFu) {
        f->m_pc = at;
        RunWord(f, sp, WordAt(f, at));
    }
    if (applied) Debug_ApplyBreakpoints();
    return sp;
}

// Breakpoints, stepping and the evaluation of watches. A breakpoint is the
// word 0xFFFF0000 written over an instruction's first word while the game
// runs; the word it displaced is kept in the table and written back whenever
// requests are served, so every reply shows the code as it is. Addresses come
// from the development environment: one is taken only when it is the start
// of an instruction of a loaded code object, so no request can write
// anywhere else.

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "runner/core/message_pump.h"
#include "runner/core/timing.h"
#include "runner/debugger/debug_internal.h"
#include "runner/debugger/debug_request.h"
#include "runner/debugger/debug_transport.h"
#include "runner/debugger/profiler.h"
#include "runner/object/code.h"
#include "runner/object/instance.h"
#include "runner/script/runtime_error.h"
#include "runner/script/value.h"
#include "runner/script/value_convert.h"
#include "runner/script/shared_string.h"
#include "runner/script/vm_error.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/bytecode_verifier.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_frame.h"

namespace {

constexpr uint32_t kBreakpointWord = 0xFFFF0000u;
constexpr int kBreakpointCount = 256;
constexpr uint32_t kPollInstructions = 20000;
constexpr uint64_t kPollMicros = 500000;
// A watch that loops for ever must not hang the game: past this many
// instructions it is answered as one that failed.
constexpr uint64_t kWatchInstructions = 10000000;
constexpr size_t kWatchPadding = 32;

struct Breakpoint {
    uint32_t saved = 0;
    uint8_t* address = nullptr;  // null: free
    std::vector<uint8_t> condition;
};
std::array<Breakpoint, kBreakpointCount> g_Breakpoints;
bool g_Applied = false;
DebugStep g_Step;
uint32_t g_PollCount = 0;
uint64_t g_LastPoll = 0;
// Set while a watch runs: its code takes the ordinary loop and no link is served.
int g_Evaluating = 0;
const std::vector<std::string>* g_WatchStrings = nullptr;
CInstance* g_DummyInstance = nullptr;

// The instruction start inside a loaded code object's bytecode that the
// address names, or null.
uint8_t* InstructionAt(uint64_t address)
{
    uint8_t* found = nullptr;
    // Code objects of one entry share its bytes: every buffer over them is
    // decoded before the first breakpoint word lands there, so their tables
    // follow the real instructions.
    for (CCode* code = Code_ListHead(); code != nullptr; code = code->m_next) {
        VMBuffer* buffer = code->m_bytecode;
        if (buffer == nullptr || buffer->m_code == nullptr || !Code_OfLoadedGame(code)) continue;
        const auto start = reinterpret_cast<uintptr_t>(buffer->m_code);
        if (address < start || address >= start + static_cast<uint64_t>(buffer->m_size)) continue;
        const uint64_t offset = address - start;
        if ((offset & 3) != 0 || offset + 4 > static_cast<uint64_t>(buffer->m_size)) return nullptr;
        buffer->Decode();
        if (offset != 0 && buffer->m_indexMap[offset / 4] == 0) return nullptr;
        found = buffer->m_code + offset;
    }
    return found;
}

uint32_t LoadWord(const uint8_t* at)
{
    uint32_t word = 0;
    std::memcpy(&word, at, 4);
    return word;
}
void StoreWord(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }

}  // namespace

void Debug_VMInit()
{
    Debug_ClearBreakpoints();
    g_PollCount = 0;
}

void Debug_ClearBreakpoints()
{
    Debug_RestoreBreakpoints();
    for (Breakpoint& b : g_Breakpoints) b = Breakpoint{};
}

bool Debug_AddBreakpoint(uint64_t address, std::vector<uint8_t> condition)
{
    uint8_t* at = InstructionAt(address);
    if (at == nullptr) return false;
    for (const Breakpoint& b : g_Breakpoints) {
        if (b.address == at) return true;
    }
    for (Breakpoint& b : g_Breakpoints) {
        if (b.address != nullptr) continue;
        // With the words applied the table's saved word must be the real one.
        const bool applied = g_Applied;
        if (applied) Debug_RestoreBreakpoints();
        b.saved = LoadWord(at);
        b.address = at;
        b.condition = std::move(condition);
        if (applied) Debug_ApplyBreakpoints();
        return true;
    }
    return false;
}

void Debug_RemoveBreakpoint(uint64_t address)
{
    for (Breakpoint& b : g_Breakpoints) {
        if (b.address == nullptr || reinterpret_cast<uintptr_t>(b.address) != address) continue;
        if (g_Applied) StoreWord(b.address, b.saved);
        b = Breakpoint{};
    }
}

bool Debug_BreakpointsApplied() { return g_Applied; }

int Debug_BreakpointCount()
{
    return static_cast<int>(std::count_if(g_Breakpoints.begin(), g_Breakpoints.end(),
                                          [](const Breakpoint& b) { return b.address != nullptr; }));
}

void Debug_ApplyBreakpoints()
{
    for (const Breakpoint& b : g_Breakpoints) {
        if (b.address != nullptr) StoreWord(b.address, kBreakpointWord);
    }
    g_Applied = true;
}

void Debug_RestoreBreakpoints()
{
    if (!g_Applied) return;
    for (auto b = g_Breakpoints.rbegin(); b != g_Breakpoints.rend(); ++b) {
        if (b->address != nullptr) StoreWord(b->address, b->saved);
    }
    g_Applied = false;
}

const std::vector<uint8_t>* Debug_BreakpointCondition(const uint8_t* address)
{
    for (const Breakpoint& b : g_Breakpoints) {
        if (b.address == address) return b.condition.empty() ? nullptr : &b.condition;
    }
    return nullptr;
}

// ---- stepping ----------------------------------------------------------------

DebugStep& Debug_StepState() { return g_Step; }
void Debug_ClearStep() { g_Step = DebugStep{}; }
bool Debug_StepPending() { return g_Step.mode >= 0; }

int Debug_CodeLine(const VMBuffer* debug, const char* source, int32_t offset)
{
    if (debug == nullptr || debug->m_code == nullptr || debug->m_size < 8) return -1;
    std::vector<DebugEntry> entries;
    for (int32_t at = 0; at + 8 <= debug->m_size; at += 8) {
        int32_t pair[2];
        std::memcpy(pair, debug->m_code + at, 8);
        entries.push_back({pair[0], pair[1]});
    }
    return Code_GetLineNumber(Code_FindDebugEntry(entries, offset), source != nullptr ? source : "", nullptr);
}

int Debug_FrameLine(const VMFrame* frame, int32_t offset)
{
    return Debug_CodeLine(frame->m_debugInfo, frame->m_source, offset);
}

int Debug_FrameDepth(const VMFrame* frame)
{
    int depth = 0;
    for (const VMFrame* run = frame; run != nullptr; run = run->m_previous) depth += run->m_callDepth + 1;
    return depth;
}

void Debug_Step(int mode)
{
    if (const VMFrame* frame = g_pCurrentFrame) {
        g_Step.startLine = Debug_FrameLine(frame, frame->m_instructionOffset);
        g_Step.hasStartCode = frame->m_name != nullptr;
        g_Step.startCode = frame->m_name != nullptr ? frame->m_name : "";
        g_Step.startDepth = Debug_FrameDepth(frame);
    } else {
        g_Step.startLine = -1;
        g_Step.hasStartCode = false;
        g_Step.startCode.clear();
        g_Step.startDepth = 0;
    }
    Profiler::Pause(false);
    g_Step.mode = mode;
    // The game goes on until the step stops it.
    Debug_Resume();
}

// ---- the interpreter's side ------------------------------------------------------

bool Debug_InterpreterHooked() { return g_Evaluating == 0 && (Debug_IsConnected() || g_ProfilingThisFrame); }

void Debug_InterpreterPoll()
{
    if (!Debug_IsConnected() || !g_Running || ++g_PollCount < kPollInstructions) return;
    g_PollCount = 0;
    if (Timing_Time() - g_LastPoll > kPollMicros) {
        g_LastPoll = Timing_Time();
        Debug_Tick();
    }
}

bool Debug_StepStopsAt(const VMFrame* frame, int32_t offset)
{
    if (g_Step.mode < 0 || !Debug_IsConnected() || frame->m_name == nullptr) return false;
    // Code without line information (a game without its debug file) has
    // line -1 throughout: a step still stops once it reaches other code (a
    // callee for a step into, the caller for a step over or out).
    const int line = Debug_FrameLine(frame, offset);
    const bool sameCode = g_Step.hasStartCode && g_Step.startCode == frame->m_name;
    if (sameCode && line == g_Step.startLine) return false;
    const int depth = Debug_FrameDepth(frame);
    switch (g_Step.mode) {
    case 0: return true;
    case 1: return depth <= g_Step.startDepth;
    case 2: return depth <= g_Step.startDepth && !sameCode;
    default: return false;
    }
}

void Debug_StepStopped() { g_Step.mode = -1; }

bool Debug_BreakWanted(const uint8_t* address, bool version2)
{
    if (!version2) return true;
    const std::vector<uint8_t>* condition = Debug_BreakpointCondition(address);
    if (condition == nullptr) return true;
    DebugRequest request(condition->data(), condition->size());
    DebugExpression expression;
    if (!Debug_ReadExpression(request, expression)) return true;
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    const bool ok = Debug_EvaluateExpression(expression, &result);
    const bool wanted = !ok || RValue_ToReal(&result) > 0.5;
    RValue_Release(&result);
    return wanted;
}

// ---- watches ---------------------------------------------------------------------

const char* Debug_WatchString(uint32_t index)
{
    if (g_WatchStrings == nullptr || index >= g_WatchStrings->size()) return nullptr;
    return (*g_WatchStrings)[index].c_str();
}

void Debug_FreeDummyInstance()
{
    delete g_DummyInstance;
    g_DummyInstance = nullptr;
}

bool Debug_EvaluateExpression(DebugExpression& expression, RValue* result)
{
    Debug_FixUpExpression(expression);
    // Code from the network runs only when it keeps the interpreter's promises.
    const VMVerifyResult verified =
        VM_VerifyWatchCode(expression.code.data(), static_cast<int32_t>(expression.code.size()));
    if (!verified.ok || expression.code.empty()) return false;

    VMFrame* frame = g_pCurrentFrame;
    ZBObjectBase* self = nullptr;
    ZBObjectBase* other = nullptr;
    ZBObjectBase* locals = nullptr;
    if (frame != nullptr) {
        self = frame->m_self;
        other = frame->m_other;
        locals = VM_FrameLocals(frame);
    } else {
        if (g_DummyInstance == nullptr) g_DummyInstance = new CInstance(0.0f, 0.0f, 0, 0, false);
        self = other = g_DummyInstance;
    }
    // The decoder may look at the words after the last instruction (game code
    // is followed by more of the container): the watch's bytes get zeros after them.
    std::vector<uint8_t> padded = expression.code;
    padded.resize(expression.code.size() + kWatchPadding, 0);
    CCode code(-1, false);
    code.m_name = "watch";
    code.m_bytecode = new VMBuffer(padded.data(), static_cast<int32_t>(expression.code.size()), 0, 0, true);
    code.m_localCount = 0;

    // Everything the evaluation changes comes back however it ends (a test's
    // ending-error handler unwinds).
    struct Restore {
        bool suppressed = g_VMErrorsSuppressed;
        bool suppressedError = g_VMSuppressedError;
        bool occurred = g_VMErrorOccurred;
        const std::vector<std::string>* strings = g_WatchStrings;
        uint64_t budget = VM_InstructionBudget();
        VMFrame* frame = g_pCurrentFrame;
        ~Restore()
        {
            // The game's own budget goes on less what the watch spent.
            const uint64_t spent = std::min(budget, kWatchInstructions) - VM_InstructionBudget();
            VM_SetInstructionBudget(budget == VM_UNLIMITED_INSTRUCTIONS ? budget : budget - std::min(budget, spent));
            g_VMErrorsSuppressed = suppressed;
            g_VMSuppressedError = suppressedError;
            g_VMErrorOccurred = occurred;
            g_WatchStrings = strings;
            g_pCurrentFrame = frame;
            --g_Evaluating;
        }
    };
    RValue value = RValue_MakeKind(KIND_UNDEFINED);
    bool failed = false;
    {
        Restore restore;
        g_VMErrorsSuppressed = true;
        g_VMSuppressedError = false;
        g_WatchStrings = &expression.strings;
        ++g_Evaluating;
        VM_SetInstructionBudget(std::min(restore.budget, kWatchInstructions));
        VM_ExecCode(&code, self, other, &value, locals, 0, nullptr, nullptr);
        failed = g_VMSuppressedError;
    }
    RValue_Release(result);
    if (failed) {
        RValue_Release(&value);
        RValue_SetString(result, "Unable to evaluate");
        return false;
    }
    *result = value;
    return true;
}

#include "runner/script/vm_error.h"

#include <pthread.h>

#include <cstdarg>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "runner/core/ending_error.h"
#include "runner/core/pending_room.h"
#include "runner/object/code.h"
#include "runner/object/compiled_game_link.h"
#include "runner/script/runtime_error.h"
#include "runner/vm/vm_decoded.h"
#include "runner/vm/vm_frame.h"

bool g_VMErrorOccurred = false;
bool g_VMErrorsSuppressed = false;
bool g_VMSuppressedError = false;
const char* g_VMPerformedScript = nullptr;

namespace {

bool g_ReturnGameSet = false;

void FormatReport(char (&text)[VM_ERROR_TEXT_SIZE], const char* format, va_list args)
{
    // vsnprintf never writes past the buffer and cuts a longer text to 1023 bytes.
    if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
}

// Lowest usable address of this thread's stack, found once per thread.
uintptr_t StackLowLimit()
{
    thread_local uintptr_t low = 0;
    if (low == 0) {
        pthread_attr_t attr;
        void* base = nullptr;
        size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstack(&attr, &base, &size);
            pthread_attr_destroy(&attr);
        }
        low = reinterpret_cast<uintptr_t>(base) + 1;
    }
    return low - 1;
}

// Both kinds of error are reported to the error channel and then end the
// process, or only the game when there is a game to return to (which the
// runner then starts). Runtime_Error names the innermost bytecode run in the
// report.
void ReportAndEnd(int exitCode, const char* format, va_list args)
{
    if (g_VMErrorsSuppressed) {
        // The run ends there, its stack and script calls dropped as a quit
        // drops them: past an error the verifier vouches for nothing.
        g_VMSuppressedError = true;
        if (VMFrame* run = g_pCurrentFrame) {
            run->m_pc = run->m_codeSize;
            run->m_endedByQuit = true;
        }
        return;
    }
    char text[VM_ERROR_TEXT_SIZE];
    FormatReport(text, format, args);
    if (g_VMPerformedScript != nullptr) {
        // Cut to the report's size like any other text.
        std::string inScript = std::string("In script ") + g_VMPerformedScript + ":\n" + text;
        inScript.resize(std::min(inScript.size(), sizeof text - 1));
        std::memcpy(text, inScript.c_str(), inScript.size() + 1);
    }
    Runtime_Error(text, true);
    if (g_ReturnGameSet) {
        g_PendingRoom = ROOM_PENDING_END_GAME;
        return;
    }
    Runner_EndWithError(exitCode, text);
}

// Pairs of little-endian i32 {code offset, source position}.
void ReadDebugEntries(const VMBuffer* debug, std::vector<DebugEntry>& entries)
{
    entries.clear();
    if (debug == nullptr || debug->m_code == nullptr || debug->m_size <= 0) return;
    const auto i32At = [&](int32_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(debug->m_code[at + i]) << (8 * i);
        return static_cast<int32_t>(v);
    };
    for (int32_t at = 0; at + 8 <= debug->m_size; at += 8) entries.push_back({i32At(at), i32At(at + 4)});
}

// Code at an offset as the call stack names it: by the "#line" directive
// over it when its source has one, else by its own name; without debug
// information it has no line.
CallStackEntry CodeLine(const char* name, const VMBuffer* debug, const char* source, int32_t offset)
{
    CallStackEntry line{name != nullptr ? name : "", -1};
    std::vector<DebugEntry> entries;
    ReadDebugEntries(debug, entries);
    if (entries.empty()) return line;
    std::string lineName;
    line.line = Code_GetLineNumber(Code_FindDebugEntry(entries, offset), source != nullptr ? source : "", &lineName);
    if (!lineName.empty()) line.name = lineName;
    return line;
}

// Bounds the walks: a chain longer than any real depth is corrupt.
constexpr int CALL_STACK_LIMIT = 100000;

}  // namespace

std::vector<CallStackEntry> VM_DescribeCallStack()
{
    std::vector<CallStackEntry> stack;
    const StackTraceFrame* trace = *StackTrace_Head();
    int traced = 0;
    const auto traceUpTo = [&](const StackTraceFrame* end) {
        for (; trace != nullptr && trace != end && traced < CALL_STACK_LIMIT; trace = trace->previous, ++traced) {
            stack.push_back({trace->name != nullptr ? trace->name : "", trace->line});
        }
    };
    for (const VMFrame* run = g_pCurrentFrame; run != nullptr; run = run->m_previous) {
        traceUpTo(run->m_traceAtStart);
        stack.push_back(CodeLine(run->m_name, run->m_debugInfo, run->m_source, run->m_instructionOffset));
        // Each record below a script's arguments keeps its caller's code and
        // the offset after the call; the run's outermost record keeps none.
        const uint8_t* at = run->m_stackBase;
        for (int depth = 0; at != nullptr && depth < CALL_STACK_LIMIT; ++depth) {
            const auto record = VM_Load<VMCallRecord>(at);
            if (record.stackBaseOffset < 0 || record.code == nullptr) break;
            const CCode* caller = record.code;
            stack.push_back(CodeLine(caller->m_name, caller->m_debugInfo, caller->m_source, std::max(record.resume->offset - 1, 0)));
            at += record.stackBaseOffset;
        }
    }
    traceUpTo(nullptr);
    return stack;
}

bool VM_DescribeRunningCode(RunningCodeInfo& info, std::vector<DebugEntry>& entries)
{
    const VMFrame* frame = g_pCurrentFrame;
    if (frame == nullptr) return false;
    info = RunningCodeInfo{};
    info.name = frame->m_name;
    info.offset = frame->m_instructionOffset;
    if (frame->m_source != nullptr) info.source = frame->m_source;
    ReadDebugEntries(frame->m_debugInfo, entries);
    info.entries = entries;
    return true;
}

void VM_SetReturnGame(bool set) { g_ReturnGameSet = set; }
bool VM_ReturnGameSet() { return g_ReturnGameSet; }

void VM_RuntimeError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ReportAndEnd(1, format, args);
    va_end(args);
}

void VM_Error(VMFrame*, const char* format, ...)
{
    g_VMErrorOccurred = true;
    va_list args;
    va_start(args, format);
    ReportAndEnd(-1, format, args);
    va_end(args);
}

size_t VM_StackHeadroom()
{
    uintptr_t low = StackLowLimit();
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (low == 0) return SIZE_MAX;
    return here > low ? here - low : 0;
}

void VM_CheckStack(const char* codeName, size_t reserve)
{
    if (VM_StackHeadroom() < reserve) VM_ReportStackOverflow(codeName);
}

void VM_ReportStackOverflow(const char* codeName)
{
    const char* name = codeName ? codeName : "";
    if (Platform_IsHeadless()) VM_RuntimeError("Stack overflow detected - %s", name);
    // Without a display the message box is the report: caption, then the code.
    std::string report = std::string("Stack overflow...\n") + name;
    Runner_EndWithError(1, report);
}

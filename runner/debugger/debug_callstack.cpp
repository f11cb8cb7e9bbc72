// debug_get_callstack: the script call stack as texts, innermost first, with
// or without a debugger. Native frames (compiled code, built-ins called from
// bytecode) and the frames of every bytecode run and its script calls are
// merged in the order they nest, as error reports list them.

#include <cstdio>
#include <string>
#include <vector>

#include "runner/debugger/debug_internal.h"
#include "runner/object/code.h"
#include "runner/object/compiled_game_link.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/vm_decoded.h"
#include "runner/vm/vm_frame.h"

namespace {

constexpr int kFrameLimit = 100000;
constexpr const char* kOwnName = "debug_get_callstack";

std::string FrameText(const char* name, int line)
{
    if (name == nullptr) name = "";
    if (line < 0) return name;
    char number[16];
    std::snprintf(number, sizeof number, ":%d", line);
    std::string text(name);
    text.append(number);
    return text;
}

}  // namespace

std::vector<std::string> Debug_CallStackTexts()
{
    std::vector<std::string> texts;
    const StackTraceFrame* trace = *StackTrace_Head();
    // The built-in's own frame, linked by its call from bytecode, is not the script's.
    if (trace != nullptr && trace->name != nullptr && std::string(trace->name) == kOwnName) trace = trace->previous;
    int walked = 0;
    const auto traceUpTo = [&](const StackTraceFrame* end) {
        // A native frame keeps its line from 0.
        for (; trace != nullptr && trace != end && walked < kFrameLimit; trace = trace->previous, ++walked) {
            texts.push_back(FrameText(trace->name, trace->line >= 0 ? trace->line + 1 : -1));
        }
    };
    for (const VMFrame* run = g_pCurrentFrame; run != nullptr; run = run->m_previous) {
        traceUpTo(run->m_traceAtStart);
        texts.push_back(FrameText(run->m_name, Debug_CodeLine(run->m_debugInfo, run->m_source, run->m_instructionOffset)));
        const uint8_t* at = run->m_stackBase;
        for (int depth = 0; at != nullptr && depth < kFrameLimit; ++depth) {
            const auto record = VM_Load<VMCallRecord>(at);
            if (record.stackBaseOffset < 0 || record.code == nullptr) break;
            const CCode* caller = record.code;
            texts.push_back(FrameText(caller->m_name, Debug_CodeLine(caller->m_debugInfo, caller->m_source,
                                                                     record.resume->offset > 0 ? record.resume->offset - 1 : 0)));
            at += record.stackBaseOffset;
        }
    }
    traceUpTo(nullptr);
    return texts;
}

void F_DebugGetCallstack(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_Release(&result);
    result.kind = KIND_ARRAY;
    result.flags = 0;
    result.pRefArray = SharedArray_Create(&result);
    int32_t index = 0;
    for (const std::string& text : Debug_CallStackTexts()) {
        RValue element = RValue_MakeKind(KIND_UNDEFINED);
        RValue_SetString(&element, text.c_str());
        RValue_SetElement(&result, &element, index++);
        RValue_Release(&element);
    }
    const RValue zero = RValue_MakeReal(0.0);
    RValue_SetElement(&result, &zero, index);
}

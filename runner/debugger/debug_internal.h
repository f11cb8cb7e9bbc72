#pragma once
// What the debugger's files share among themselves.

#include <cstdint>
#include <string>
#include <vector>

#include "runner/debugger/debugger.h"

struct RValue;
struct VMFrame;
struct DebugExpression;
class DebugWriter;
class DebugRequest;

// debugger.cpp
float Debug_TakeAverageFps();
// Version-2 projects: the frame rates sampled since the last reply (at most 128).
std::vector<float> Debug_TakeFpsSamples();
void Debug_SetFrameTimingOff(bool off);
void Debug_SetBreakpointsReceived();
std::string Debug_TakeErrorText();
void Debug_TagsSent();
// Lets the game run on without touching a step request.
void Debug_Resume();

// debug_callstack.cpp
std::vector<std::string> Debug_CallStackTexts();

// debug_breakpoints.cpp
struct DebugStep {
    int mode = -1;  // -1 none, 0 into, 1 over, 2 out
    int startLine = -1;
    std::string startCode;
    bool hasStartCode = false;
    int startDepth = 0;
};
DebugStep& Debug_StepState();
void Debug_ClearStep();
bool Debug_StepPending();
void Debug_Step(int mode);
// The source line of an instruction of a frame's code (-1 without lines).
int Debug_FrameLine(const VMFrame* frame, int32_t offset);
int Debug_CodeLine(const class VMBuffer* debugInfo, const char* source, int32_t offset);
// The depth the step compares: every frame's script calls + 1, outwards.
int Debug_FrameDepth(const VMFrame* frame);
// Evaluates an expression in the paused frame (or for the dummy instance);
// false when it failed (the result is then undefined).
bool Debug_EvaluateExpression(DebugExpression& expression, RValue* result);
// The breakpoint's condition at an address, empty when it has none.
const std::vector<uint8_t>* Debug_BreakpointCondition(const uint8_t* address);
void Debug_FreeDummyInstance();

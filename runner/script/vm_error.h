#pragma once
// Runtime errors of game code and the interpreter, and the stack guard.
//
// Both reporters hand their text to Runtime_Error as a fatal error and end the
// process through Runner_EndWithError: VM_RuntimeError (value operations,
// built-ins, compiled code) with exit code 1, VM_Error (the bytecode
// interpreter) with -1. A game with a game to return to ("-exit") is only
// ended: the report returns, and its caller goes on with a defined default
// result until the main loop ends the game and the runner starts the other.

#include <cstddef>
#include <vector>

struct CallStackEntry;
struct DebugEntry;
struct RunningCodeInfo;
struct VMFrame;

// Set by every fatal report and every VM_Error; cleared when code starts
// (Code_Execute), so the clean-up event does not run on the heels of code
// that failed.
extern bool g_VMErrorOccurred;
// The name of the script Script_Perform is running (the innermost), or null.
// A report raised inside it ends the process before Script_Perform could put
// the script's name before the error text, so the report reads
// "In script %s:\n%s" itself.
extern const char* g_VMPerformedScript;

// While set (a debugger's watch evaluation) no error is reported and none
// ends anything but the innermost run: the error is marked in
// g_VMSuppressedError and the run ends where it failed.
extern bool g_VMErrorsSuppressed;
extern bool g_VMSuppressedError;

// Reports are cut to 1023 bytes.
inline constexpr size_t VM_ERROR_TEXT_SIZE = 1024;

// Set for each turn from its command line: whether it names a game to
// return to.
void VM_SetReturnGame(bool set);
bool VM_ReturnGameSet();

void VM_RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VM_Error(VMFrame* frame, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Stack-overflow guard of the interpreter loops: when less than the reserve of
// native stack is left, the run is reported as a stack overflow of the named
// code and the process ends with exit code 1, instead of crashing.
inline constexpr size_t VM_STACK_RESERVE = 256 * 1024;
void VM_CheckStack(const char* codeName, size_t reserve = VM_STACK_RESERVE);
// The guard's report, also given by the interpreter when a run's own stack
// (its script calls' depth, its stack cell) passes its bound.
[[noreturn]] void VM_ReportStackOverflow(const char* codeName);
// Bytes of native stack left below the caller on this thread.
size_t VM_StackHeadroom();

// The innermost bytecode run as an error report names it: its code's name,
// the offset of the instruction running, and its debug pairs (kept in
// entries) and source text when it has them. False when no bytecode runs.
bool VM_DescribeRunningCode(RunningCodeInfo& info, std::vector<DebugEntry>& entries);

// The call stack as a report lists it, innermost first: the frames native
// code links (a built-in called from bytecode, compiled code) and, for each
// bytecode run, its running code and every caller its call records keep,
// each at the line of the instruction it is on. Read from the runs' own
// state when asked, so a script call records nothing for it.
std::vector<CallStackEntry> VM_DescribeCallStack();

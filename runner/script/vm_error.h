#pragma once
// Runtime errors of game code and the interpreter, and the stack guard.
//
// Both reporters hand their text to Runtime_Error as a fatal error and end the
// process through Runner_EndWithError: VM_RuntimeError (value operations,
// built-ins, compiled code) with exit code 1, VM_Error (the bytecode
// interpreter) with -1. While errors are suppressed (the debugger's watch
// evaluation) they only mark that an error occurred and return; every caller
// therefore has a defined default result to carry on with.

#include <cstddef>

struct VMFrame;

// Process-wide error flags.
extern bool g_VMErrorsSuppressed;  // set for the duration of a watch evaluation
extern bool g_VMErrorOccurred;     // set by suppressed reports and every VM_Error
extern bool g_Headless;            // the "-headless" switch
// The name of the script Script_Perform is running (the innermost), or null.
// A report raised inside it ends the process before Script_Perform could put
// the script's name before the error text, so the report reads
// "In script %s:\n%s" itself.
extern const char* g_VMPerformedScript;

// Reports are cut to 1023 bytes.
inline constexpr size_t VM_ERROR_TEXT_SIZE = 1024;

void VM_RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VM_Error(VMFrame* frame, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Stack-overflow guard of the interpreter loops: when less than the reserve of
// native stack is left, the run is reported as a stack overflow of the named
// code and the process ends with exit code 1, instead of crashing.
inline constexpr size_t VM_STACK_RESERVE = 256 * 1024;
void VM_CheckStack(const char* codeName, size_t reserve = VM_STACK_RESERVE);
// Bytes of native stack left below the caller on this thread.
size_t VM_StackHeadroom();

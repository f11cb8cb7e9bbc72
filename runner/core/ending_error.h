#pragma once
// The one way the runner ends the process on an error. Every report that ends
// the process (runtime errors that cannot continue, interpreter faults, an
// exhausted memory) passes through Runner_EndWithError, so the path can be
// observed: tests install a handler that records the report and unwinds
// instead of exiting.

#include <cstddef>
#include <string_view>

// Called with the exit code and the report. A handler must not return
// (it throws or exits); if it does, the process ends as without one.
using EndingErrorHandler = void (*)(int exitCode, std::string_view report);

// Installs a handler and returns the previous one (null = end the process).
EndingErrorHandler Runner_SetEndingErrorHandler(EndingErrorHandler handler);

// Writes the report to standard error, and to the "-output" file for a
// non-zero code, and ends the process with exitCode.
[[noreturn]] void Runner_EndWithError(int exitCode, std::string_view report);
// As Runner_EndWithError for a report the output console has shown whole
// already: the "-output" file is not given it a second time.
[[noreturn]] void Runner_EndAfterShownReport(int exitCode, std::string_view report);

// An exhausted memory (MemoryManager_OutOfMemory) goes to this handler first
// when one is set: the runner installs its out-of-memory handler at start,
// which tells the player before the process ends. The handler must not
// return; null puts back the plain report through Runner_EndWithError.
using OutOfMemoryHook = void (*)(size_t size);
void MemoryManager_SetOutOfMemoryHandler(OutOfMemoryHook handler);

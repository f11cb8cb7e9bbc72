/*
 * Ends the process with a report on standard error, after offering it to one process-wide handler
 * that can leave by throwing instead.
 */
#include "runner/core/ending_error.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "runner/core/console.h"

namespace {
std::atomic<EndingErrorHandler> g_handler{nullptr};
}

EndingErrorHandler Runner_SetEndingErrorHandler(EndingErrorHandler handler)
{
    return g_handler.exchange(handler);
}

void Runner_EndWithError(int exitCode, std::string_view report)
{
    // The log keeps the reason of every failing end, for a run nobody watched.
    if (exitCode != 0) {
        Console_WriteOutputFile(report);
        // The empty test comes first because back() on an empty view is undefined.
        if (report.empty() || report.back() != '\n') Console_WriteOutputFile("\n");
    }
    Runner_EndAfterShownReport(exitCode, report);
}

void Runner_EndAfterShownReport(int exitCode, std::string_view report)
{
    // Loaded once, so the pointer tested is the pointer called even if another thread swaps it.
    if (EndingErrorHandler handler = g_handler.load()) {
        handler(exitCode, report);
    }
    std::fwrite(report.data(), 1, report.size(), stderr);
    if (report.empty() || report.back() != '\n') std::fputc('\n', stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    // Runs atexit handlers and static destructors, but callers' local objects are not destroyed.
    std::exit(exitCode);
}

#include "runner/script/vm_error.h"

#include <pthread.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

#include "runner/core/ending_error.h"
#include "runner/core/runtime_error.h"
#include "runner/vm/vm_frame.h"

bool g_VMErrorsSuppressed = false;
bool g_VMErrorOccurred = false;
bool g_Headless = false;

namespace {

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

// Both kinds of error are reported to the error channel and then end the game.
void ReportAndEnd(int exitCode, const char* format, va_list args)
{
    char text[VM_ERROR_TEXT_SIZE];
    FormatReport(text, format, args);
    Runtime_Error(text, true);
    Runner_EndWithError(exitCode, text);
}

}  // namespace

void VM_RuntimeError(const char* format, ...)
{
    if (g_VMErrorsSuppressed) {
        g_VMErrorOccurred = true;
        return;
    }
    va_list args;
    va_start(args, format);
    ReportAndEnd(1, format, args);
    va_end(args);
}

void VM_Error(VMFrame* frame, const char* format, ...)
{
    g_VMErrorOccurred = true;
    if (g_VMErrorsSuppressed) {
        if (frame) {
            frame->m_pc = frame->m_codeSize;
            frame->m_callDepth = 0;
        }
        return;
    }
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
    if (VM_StackHeadroom() >= reserve) return;
    const char* name = codeName ? codeName : "";
    if (g_Headless) VM_RuntimeError("Stack overflow detected - %s", name);
    // Without a display the message box is the report: caption, then the code.
    std::string report = std::string("Stack overflow...\n") + name;
    Runner_EndWithError(1, report);
}

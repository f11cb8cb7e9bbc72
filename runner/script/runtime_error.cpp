// Every text here is assembled in growing strings: a report may be as long
// as the game's message and call stack make it.

#include "runner/script/runtime_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/error_dialog.h"
#include "platform/headless.h"
#include "platform/message_box.h"
#include "runner/asset/object_table.h"
#include "runner/asset/options.h"
#include "runner/asset/timeline_table.h"
#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/ending_error.h"
#include "runner/core/memory_manager.h"
#include "runner/core/message_pump.h"
#include "runner/debugger/debugger.h"
#include "runner/room/room.h"
#include "runner/graphics/display.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/object_runtime.h"
#include "runner/script/vm_error.h"

bool error_occurred = false;
uint64_t g_RuntimeErrorCount = 0;
std::string error_last;
int32_t Current_Action_Number = 0;
const char* g_ShaderErrorName = nullptr;
bool g_ShaderFragmentFailed = false;

namespace {

bool g_Abort = false;

constexpr size_t RULE_LENGTH = 92;
constexpr size_t HEADLINE_MAX = 32767;
constexpr std::string_view COMPILED_EVENT_PREFIX = "cvl_Object";
constexpr std::string_view LINE_DIRECTIVE = "#line ";

std::string Format(const char* format, ...) ZB_PRINTF_FORMAT(1, 2);
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(length));
    }
    va_end(args);
    return text;
}

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

// The number formed by the digits at the end of a name (0 when none).
int TrailingNumber(std::string_view name)
{
    size_t start = name.size();
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    return Runner_ParseInt(name.substr(start));
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

void Runtime_Error(const char* message, bool fatal)
{
    ++g_RuntimeErrorCount;
    if (g_VMErrorsSuppressed) {
        g_VMSuppressedError = true;
        return;
    }
    // An error that ends the game leaves the code-error flag set until code
    // runs again, so no clean-up event runs straight after the failing code
    // (the report itself is silent once the game is being ended).
    if (fatal) g_VMErrorOccurred = true;
    const char* prefix = fatal ? "FATAL " : "";
    int actionNumber = Current_Action_Number + 1;
    // The report names the innermost bytecode run, if any.
    RunningCodeInfo running;
    std::vector<DebugEntry> runningEntries;
    const bool codeRuns = VM_DescribeRunningCode(running, runningEntries);
    const DebugEntry* entry = nullptr;
    std::string lineName;
    int line = -1;
    if (codeRuns && !running.entries.empty()) {
        entry = Code_FindDebugEntry(running.entries, running.offset);
        line = Code_GetLineNumber(entry, running.source, &lineName);
        if (std::string_view(lineName).starts_with(COMPILED_EVENT_PREFIX)) actionNumber = TrailingNumber(lineName);
    }

    std::string stack(RULE_LENGTH, '-');
    stack += "\n";
    stack += StackTrace_Format();

    std::string headline;
    const char* text = OrEmpty(message);
    if (Current_Event_Type == EVENT_TYPE_SHADER) {
        headline = g_ShaderFragmentFailed ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                          : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
        headline += Format("%s\n\n\n%s\n", OrEmpty(g_ShaderErrorName), text);
    } else if (Current_Event_Type == EVENT_TYPE_TIMELINE) {
        headline = Format("%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", prefix, actionNumber,
                          Current_Event_Number, OrEmpty(TimeLine_Name(Current_Event_Object)), text);
    } else {
        // Event_GetName answers from one buffer: copy it before the next call.
        const std::string eventName = OrEmpty(Event_GetName(Current_Event_Type, Current_Event_Number));
        headline = Format("%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix, actionNumber,
                          eventName.c_str(), OrEmpty(Object_Name(Current_Event_Object)), text);
    }
    if (headline.size() > HEADLINE_MAX) headline.resize(HEADLINE_MAX);

    std::string report(RULE_LENGTH, '#');
    report += "\n";
    report += headline;
    report += "\n";
    if (codeRuns) {
        if (!running.entries.empty()) {
            const std::string where = lineName.empty() ? OrEmpty(running.name) : lineName;
            report += Format(" at %s (line %d) - %s\n", where.c_str(), line,
                             Code_GetSourceLine(entry, running.source).c_str());
        } else {
            report += Format("at %s\n", OrEmpty(running.name));
        }
    }
    report += std::string(RULE_LENGTH, '#');
    report += "\n";
    report += stack;

    if (!g_Abort) Show_Error(report.c_str(), fatal);
}

void Show_Error(const char* text, bool fatal)
{
    ++g_RuntimeErrorCount;
    if (g_Abort) return;
    const char* shown = OrEmpty(text);
    fatal = fatal || Option_Get().Has(OPTION_ERRORS_END_GAME);
    Debug_AddTag(DEBUG_TAG_SCRIPT, "Show error");
    if (Debug_IsConnected()) {
        // The debugger shows the error in place of the dialog: the game waits
        // until it is resumed, the report the last item of the paused state.
        Debug_ShowError(ErrorDialog_FormatText(shown));
    } else if (!Platform_IsHeadless()) {
        GR_D3D_LeaveFullscreen();
        if (Runner_Switches().showErrors) {
            if (fatal) {
                ErrorDialog(shown, false);
            } else {
                fatal = ErrorDialog(shown, true);
            }
        }
    }
    error_last = shown;
    OutputConsole->Output("ERROR!!! :: %s\n", shown);
    error_occurred = true;
    if (fatal) {
        g_VMErrorOccurred = true;
        g_Abort = true;
        g_PendingRoom = ROOM_PENDING_QUIT;
        Runner_PostQuit();
    }
}

std::string ErrorDialog_FormatText(std::string_view text)
{
    std::string out = "\r\n" + std::string(43, '_') + "\r\n";
    out.reserve(out.size() + text.size() * 2 + 2);
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // A CR LF or LF CR pair, or two line feeds in a row, is one break.
            if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n')) ++i;
            out += line;
            out += "\r\n";
            line.clear();
        } else if (c == '\t') {
            line.append(7, ' ');
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty()) {
        out += line;
        out += "\r\n";
    }
    return out;
}

bool ErrorDialog(const char* text, bool ignoreAllowed)
{
    GR_D3D_LeaveFullscreen();
    const std::string converted = ErrorDialog_FormatText(OrEmpty(text));
    // Let the window settle (and repaint) before a modal dialog covers it.
    ProcessMessages();
    return Platform_ShowErrorDialog(converted, ignoreAllowed) == ErrorDialogAnswer::Abort;
}

bool RuntimeError_Aborted() { return g_Abort; }
void RuntimeError_ClearAbort() { g_Abort = false; }

const DebugEntry* Code_FindDebugEntry(std::span<const DebugEntry> entries, int32_t offset)
{
    const DebugEntry* found = nullptr;
    for (const DebugEntry& entry : entries) {
        if (offset < entry.codeOffset) break;
        found = &entry;
    }
    return found;
}

int Code_GetLineNumber(const DebugEntry* entry, std::string_view source, std::string* name)
{
    if (entry == nullptr || entry->sourcePosition < 0 || source.empty()) return -1;
    size_t p = static_cast<size_t>(entry->sourcePosition);
    if (p >= source.size()) p = source.size() - 1;
    int lines = 0;
    // A line feed at p itself ends the line p is on: start before it.
    for (size_t i = p; i-- > 0;) {
        if (source[i] != '\n') continue;
        const std::string_view after = source.substr(i + 1);
        if (after.starts_with(LINE_DIRECTIVE)) {
            std::string_view rest = after.substr(LINE_DIRECTIVE.size());
            size_t nameEnd = 0;
            while (nameEnd < rest.size() && !IsBlank(rest[nameEnd])) ++nameEnd;
            if (name != nullptr) *name = std::string(rest.substr(0, nameEnd));
            rest = rest.substr(nameEnd);
            return Runner_ParseInt(rest) + lines - 1;
        }
        ++lines;
    }
    return lines + 1;
}

std::string Code_GetSourceLine(const DebugEntry* entry, std::string_view source)
{
    if (entry == nullptr) return "<unknown source line>";
    if (source.empty()) return "";
    const size_t limit = source.size() - 1;
    size_t characters = entry->sourcePosition > 0 ? static_cast<size_t>(entry->sourcePosition) : 0;
    if (characters > limit) characters = limit;
    size_t i = 0;
    size_t lineStart = 0;
    for (size_t walked = 0; walked < characters && i < limit; ++walked) {
        if (source[i] == '\n') lineStart = i + 1;
        ++i;
        while (i < limit && (static_cast<unsigned char>(source[i]) & 0xC0) == 0x80) ++i;
    }
    const size_t end = source.find('\n', lineStart);
    return std::string(source.substr(lineStart, end == std::string_view::npos ? std::string_view::npos : end - lineStart));
}

void OutOfMemoryHandler(size_t size)
{
    if (!Platform_IsHeadless()) {
        Platform_ShowMessageBox(MessageBoxKind::Error, "Fatal Memory Error", "Out of Memory!");
    }
    // Formatted without the heap, which has just run out.
    char report[96];
    std::snprintf(report, sizeof report, "Out of Memory allocating %zu bytes\n", size);
    std::fputs(report, stdout);
    std::fflush(stdout);
    Runner_EndWithError(-1, report);
}

void RuntimeError_InstallOutOfMemoryHandler()
{
    // The C++ handler is not told the size that failed: the large request in
    // scope, if any, says it.
    std::set_new_handler([] { OutOfMemoryHandler(static_cast<size_t>(MemoryManager_RequestedBytes())); });
    MemoryManager_SetOutOfMemoryHandler(OutOfMemoryHandler);
}

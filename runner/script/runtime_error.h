#pragma once
// Runtime error reports: an error found while the game runs is reported, not
// thrown. Runtime_Error builds a report naming the event, the object, the
// action, the source line and the call stack; Show_Error shows it in the
// "Code Error" dialog (only when someone could see one), logs it, keeps it as
// the last error and, when it is fatal or the player chose Abort, ends the
// game. Once the game is being ended by an error every further report is
// silent, until a relaunch clears the abort flag.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Builds and shows the report of an error.
void Runtime_Error(const char* message, bool fatal);
// Shows, logs and records an error text; ends the game when fatal or aborted.
void Show_Error(const char* text, bool fatal);
// True when the player chose Abort. Never blocks when no dialog can be shown
// (headless or no display): the answer is then "not aborted".
bool ErrorDialog(const char* text, bool ignoreAllowed);
// The text as the dialog shows it: a rule, then every line ended by "\r\n"
// (a CR LF or LF CR pair is one break), tabs as 7 blanks.
std::string ErrorDialog_FormatText(std::string_view text);

// Error state read by the game (error_occurred, error_last).
extern bool error_occurred;
// Counts every error raised (Runtime_Error, Show_Error), shown or not: a
// caller tells from it whether an error's report ran in between.
extern uint64_t g_RuntimeErrorCount;
extern std::string error_last;
bool RuntimeError_Aborted();
void RuntimeError_ClearAbort();

// Current-event globals besides those of event dispatch: the 0-based action
// number, and the shader being compiled (event type -1; a time-line moment
// is EVENT_TYPE_TIMELINE of the object header).
inline constexpr int32_t EVENT_TYPE_SHADER = -1;

extern int32_t Current_Action_Number;
extern const char* g_ShaderErrorName;
extern bool g_ShaderFragmentFailed;

// A debug entry: a code offset and the character index of its source.
struct DebugEntry {
    int32_t codeOffset = 0;
    int32_t sourcePosition = 0;
};

// The running bytecode as the report needs it, taken from the interpreter's
// innermost run (VM_DescribeRunningCode); no entries when its code has no
// debug information.
struct RunningCodeInfo {
    const char* name = nullptr;
    std::span<const DebugEntry> entries;  // sorted by code offset
    std::string_view source;              // its source text
    int32_t offset = 0;                   // the current code offset
};

// One line of a report's call stack: code or a built-in, and the line it is
// on (-1: none known).
struct CallStackEntry {
    std::string name;
    int32_t line = -1;
};

// The last entry whose offset is not above the offset; null when none.
const DebugEntry* Code_FindDebugEntry(std::span<const DebugEntry> entries, int32_t offset);
// The source line of an entry, following "#line NAME NUMBER" directives
// (the directive's name goes to name when given); -1 without an entry.
int Code_GetLineNumber(const DebugEntry* entry, std::string_view source, std::string* name);
// The text of the entry's source line; "<unknown source line>" without one.
std::string Code_GetSourceLine(const DebugEntry* entry, std::string_view source);

// The allocation-failure handler: tells the player (unless headless), prints
// the size and ends the process with exit code -1.
[[noreturn]] void OutOfMemoryHandler(size_t size);
// Installs it as the C++ allocation failure handler and as the memory
// manager's, so both ends tell the player the same way.
void RuntimeError_InstallOutOfMemoryHandler();

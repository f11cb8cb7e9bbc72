#pragma once
// The built-in function table: every built-in the game can call by name,
// registered once at start-up in a fixed order of groups and afterwards
// addressed by its index. Entries are only ever appended, so an index never
// changes while the game runs; a second registration of a name adds a second
// entry and look-ups find the first.
//
// A name look-up also answers for the loaded game's scripts (script index +
// 100000), which shadow built-ins of the same name, and for the functions of
// its extension packages (function id + 500000), which scripts shadow and
// which shadow built-ins.

#include <cstdint>
#include <span>
#include <string_view>

struct RValue;
class CInstance;

// The built-in signature: (result, self, other, argument count, arguments).
using TRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

struct FunctionEntry {
    char m_name[64];  // zero-terminated, up to 63 characters
    TRoutine m_routine;
    int32_t m_argumentCount;  // -1 = any number
    uint8_t m_flag;
    // Runs no code, pumps no messages, and creates, frees or moves no
    // variable or instance, as long as no argument is an object or an array
    // (whose text may run a method) and it reports no error: a caller's
    // looked-up variable cells stay valid across it.
    bool m_pure;
    int32_t m_unused;
};

inline constexpr int FUNCTION_NAME_CAPACITY = 64;
inline constexpr int FUNCTION_TABLE_GROWTH = 500;
inline constexpr int FUNCTION_ID_SCRIPT_BASE = 100000;
inline constexpr int FUNCTION_ID_SCRIPT_EXECUTE = 499999;
inline constexpr int FUNCTION_ID_EXTENSION_BASE = 500000;

// This program runs the game's code compiled; the bytecode-only answer for
// "script_execute" (499999) is therefore never given.
inline constexpr bool g_CompiledMode = true;

// Appends an entry; returns the new count. A name of 64 bytes or more is cut
// to 63 characters (no built-in has one).
int FunctionTable_Add(const char* name, TRoutine routine, int argumentCount, uint8_t flag);

// One row of a family's registration table: each family keeps its built-ins
// as one constexpr array of these, one line per entry, in its fixed order.
struct FunctionRegistration {
    const char* name;
    TRoutine routine;
    int32_t argumentCount;  // -1 = any number
    uint8_t flag;
};
// Appends the rows in order, as FunctionTable_Add does; returns the new count.
int FunctionTable_AddAll(std::span<const FunctionRegistration> rows);
// Marks the entries of those names from index first on as pure (m_pure).
void FunctionTable_MarkPure(int first, std::span<const char* const> names);
// Gives the first entry of that name a new routine; nothing when none matches.
void Function_Replace(const char* name, TRoutine routine);
// The id of a name (script or built-in); false and -1 when there is none.
bool Function_Find(const char* name, int* id);
// Fills the outputs for 0 <= index < count; other indices leave them alone.
// Any output may be null.
void Function_GetInfo(int index, const char** name, TRoutine* routine, int* argumentCount, uint8_t* flag);
// The entry itself for 0 <= index < count, else null. It stays where it is
// until the table grows or is freed, which happens only between games
// (registration), never while code runs.
const FunctionEntry* Function_Entry(int index);
// Runs the entry's routine on argc arguments. A call may pass fewer than the
// entry is registered for: the routine is still told argc, and its reads of
// the missing ones, up to the registered count (16 for an entry of any
// number), see undefined values instead of whatever lies past the caller's
// block. The routine's changes to the
// passed arguments reach args; a null routine does nothing.
void Function_Run(const FunctionEntry& entry, RValue& result, CInstance* self, CInstance* other, int argc,
                  RValue* args);
// Empties the table and forgets the release-mode pairs and switch with it.
void FunctionTable_Free();

int FunctionTable_Count();
int FunctionTable_Capacity();

// The release-mode switch (cvl_release_mode): built-ins with a faster
// unchecked form. Their families register both routines by name; the switch
// then gives each registered entry the unchecked routine when on and the
// checked one when off. Names outside the list below are refused (false).
bool Function_SetReleaseModeRoutines(const char* name, TRoutine checked, TRoutine unchecked);
void SetReleaseMode(bool release);
bool Function_ReleaseMode();

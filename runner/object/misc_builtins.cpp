// Bodies of the event, external-call, variable, debugging and game-speed
// built-ins, and the registration table of Function_Misc_Register. The
// variable built-ins decide by the name's place in the built-in variable
// table: a global built-in goes through its getter or setter, an instance
// built-in is not a global, and every other name is a script variable.

#include "runner/object/misc_builtins.h"

#include <cstring>
#include <iterator>
#include <string>

#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/game_data.h"
#include "runner/core/frame_clock.h"
#include "runner/core/memory_manager.h"
#include "runner/debugger/debugger.h"
#include "runner/extension/external_calls.h"
#include "runner/script/runtime_error.h"
#include "runner/object/game_globals.h"
#include "runner/script/variable_registry.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/builtin_variables_owners.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/object/system_builtins.h"
#include "runner/object/variable_access.h"
#include "runner/object/with_iterator.h"
#include "runner/script/arg_readers.h"
#include "runner/script/date_builtins.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/math_builtins.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "runner/vm/vm_objects.h"

namespace {

// Releases what result held before overwriting it, since a plain assignment would drop a string or
// array reference without giving it back. Callers may therefore call this twice on the same
// result, as F_VariableGlobalExists does with a default and then the real answer.
void SetBool(RValue& result, bool b)
{
    RValue_Release(&result);
    result = RValue_MakeReal(b ? 1.0 : 0.0, KIND_BOOL);
}

// ---- external calls -------------------------------------------------------

void ReportDefine(RValue& result, int id)
{
    // Only -1 counts as failure. The error is reported and the script still receives -1 as its id,
    // which F_ExternalCall later turns into a -1 result without calling a library.
    if (id == -1) Runtime_Error("Error defining an external function.", false);
    RValue_SetReal(&result, id);
}

// external_define0 .. external_define8: the short forms, always cdecl.
// Forms 1 to 4 list their argument kinds before the result kind; forms 5 to 8
// take real arguments only.
template <int N>
void F_ExternalDefineN(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Zero-filled, so each argument not marked below counts as a real. Forms 5 to 8 never touch it
    // and so pass reals only.
    bool stringArguments[DLL_MAX_ARGUMENTS] = {};
    // The result kind follows the library and function names unless argument kinds stand between.
    // For N = 2 the arguments are dll, name, kind, kind, result, so resultAt becomes 4; for N = 0
    // or N = 6 it stays 2. The counts in kExternalBuiltins must match: 5 for N = 2, 3 for N = 6.
    int resultAt = 2;
    if constexpr (N >= 1 && N <= 4) {
        for (int i = 0; i < N; ++i) stringArguments[i] = Code_GetArgInt32(args, 2 + i) == 1;
        resultAt = 2 + N;
    }
    const ArgText dll = Code_GetArgString(args, 0);
    const ArgText name = Code_GetArgString(args, 1);
    const bool stringResult = Code_GetArgInt32(args, resultAt) == 1;
    ReportDefine(result, DLL_Define(dll.get(), name.get(), 0, N, stringArguments, stringResult));
}

// The fixed-count call forms. The first argument is the id from the matching define, so the
// library's own arguments start at args + 1 and the registered argument count is N + 1.
template <int N>
void F_ExternalCallN(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DLL_Call(&result, Code_GetArgInt32(args, 0), N, args + 1);
}

// ---- variables --------------------------------------------------------------

enum class NameKind { GlobalBuiltin, InstanceBuiltin, Script };

// Sorts a name by its position in the built-in table, where instance built-ins come before the
// global ones. If the first global sat at index 100, 99 would be an instance built-in and 100 a
// global one. The index is handed back so the caller can read or write the built-in without a
// second search; it is negative for a script variable.
NameKind KindOf(const char* name, int* index)
{
    *index = Variable_BuiltIn_Find(name);
    if (*index < 0) return NameKind::Script;
    return *index >= Variable_BuiltIn_FirstGlobal() ? NameKind::GlobalBuiltin : NameKind::InstanceBuiltin;
}

bool IsSet(const RValue& v) { return RValue_Kind(v) != KIND_UNSET; }

// Reads an instance's variable by name into result; false when the instance
// has no such variable.
bool ReadInstanceVariable(CInstance* instance, const char* name, RValue* result)
{
    // Built-ins are tried first, so a built-in name never reaches the instance's own slots.
    const int builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return Variable_GetValue(instance, builtin, ARRAY_INDEX_NONE, result);
    const int slot = Code_Variable_Lookup(instance, name);
    if (slot < 0) return false;
    // Built-in indices and script slots share one id space, with script ids starting at
    // VARIABLE_ID_BASE. A slot must have the base added before it goes to Variable_GetValue, or it
    // would be taken for a built-in.
    Variable_GetValue(instance, slot + VARIABLE_ID_BASE, ARRAY_INDEX_NONE, result);
    // A slot can be known by name yet never assigned. The result then holds the unset marker and
    // the answer is false, so a caller must not pass that result on to a script.
    return IsSet(*result);
}

bool InstanceHasVariable(CInstance* instance, const char* name)
{
    // Any built-in name counts as present, global ones included, and no getter is run to find out.
    if (Variable_BuiltIn_Find(name) >= 0) return true;
    RValue value = RValue_MakeKind(KIND_UNDEFINED);
    const bool found = ReadInstanceVariable(instance, name, &value);
    // The value was read only to test it, but it may hold a string or array reference, so it is
    // released before returning.
    RValue_Release(&value);
    return found;
}

// Negative ids yield null without a lookup, so the callers that get, set or list variables work on
// one instance by its id. Only F_VariableInstanceExists accepts wider targets, through With.
CInstance* InstanceOfId(int32_t id) { return id < 0 ? nullptr : Instance_Find(id); }

// ---- debugging ----------------------------------------------------------------

struct DebugEventSwitch {
    // The comparison covers the first length characters, which may be fewer than the prefix has.
    // With 6, any text starting with "DumpMe" runs the dump.
    const char* prefix;
    int length;
    void (*apply)();
};

// No two rows agree over their compared lengths, so one text triggers at most one switch. The On
// and Off rows of a pair differ within that length: "MultithreadGCOn" and "MultithreadGCOf" part
// at the fifteenth character. Keep this true when adding a row.
constexpr DebugEventSwitch kDebugEventSwitches[] = {
    {"DumpMemory", 6,
     [] {
         MemoryManager_DumpMemory();
         ZBObjectBase_DumpTraced();
     }},
    // The same switch as "-vmtrace".
    {"VMTraceOn", 9, [] { Runner_Switches().vmTrace = true; }},
    {"VMTraceOff", 10, [] { Runner_Switches().vmTrace = false; }},
    {"VMBadRefsIgnore", 15, [] { g_VMBadRefsIgnore = true; }},
    {"VMBadRefsCrash", 14, [] { g_VMBadRefsIgnore = false; }},
    {"MultithreadGCOn", 15, [] { g_GCMultithreaded = true; }},
    {"MultithreadGCOff", 15, [] { g_GCMultithreaded = false; }},
};

// ---- registration -------------------------------------------------------------

struct MiscBuiltin {
    const char* name;
    TRoutine routine;
    // -1 marks a routine that takes a varying number of arguments; external_define and
    // external_call then work from argc themselves.
    int32_t argumentCount;
    uint8_t flag;
};

constexpr MiscBuiltin kEventBuiltins[] = {
    {"event_inherited", F_EventInherited, 0, 0},
    {"event_perform", F_EventPerform, 2, 0},
    {"event_user", F_EventUser, 1, 0},
    {"event_perform_object", F_EventPerformObject, 3, 0},
};

constexpr MiscBuiltin kExternalBuiltins[] = {
    {"external_define", F_ExternalDefine, -1, 1},
    {"external_call", F_ExternalCall, -1, 1},
    {"external_free", F_ExternalFree, 1, 1},
    {"external_define0", F_ExternalDefineN<0>, 3, 1},
    {"external_call0", F_ExternalCallN<0>, 1, 1},
    {"external_define1", F_ExternalDefineN<1>, 4, 1},
    {"external_call1", F_ExternalCallN<1>, 2, 1},
    {"external_define2", F_ExternalDefineN<2>, 5, 1},
    {"external_call2", F_ExternalCallN<2>, 3, 1},
    {"external_define3", F_ExternalDefineN<3>, 6, 1},
    {"external_call3", F_ExternalCallN<3>, 4, 1},
    {"external_define4", F_ExternalDefineN<4>, 7, 1},
    {"external_call4", F_ExternalCallN<4>, 5, 1},
    {"external_define5", F_ExternalDefineN<5>, 3, 1},
    {"external_call5", F_ExternalCallN<5>, 6, 1},
    {"external_define6", F_ExternalDefineN<6>, 3, 1},
    {"external_call6", F_ExternalCallN<6>, 7, 1},
    {"external_define7", F_ExternalDefineN<7>, 3, 1},
    {"external_call7", F_ExternalCallN<7>, 8, 1},
    {"external_define8", F_ExternalDefineN<8>, 3, 1},
    {"external_call8", F_ExternalCallN<8>, 9, 1},
};

constexpr MiscBuiltin kProgramBuiltins[] = {
    {"window_handle", F_WindowHandle, 0, 0},
    {"window_device", F_WindowDevice, 0, 0},
    {"show_debug_message", F_ShowDebugMessage, 1, 0},
    {"show_debug_overlay", F_ShowDebugOverlay, 1, 0},
    {"debug_event", F_DebugEvent, 1, 0},
    {"debug_get_callstack", F_DebugGetCallstack, 0, 0},
    {"set_program_priority", F_SetProgramPriority, 1, 0},
    {"set_application_title", F_SetApplicationTitle, 1, 0},
    {"alarm_set", F_AlarmSet, 2, 0},
    {"alarm_get", F_AlarmGet, 1, 0},
    {"variable_global_exists", F_VariableGlobalExists, 1, 0},
    {"variable_global_get", F_VariableGlobalGet, 1, 0},
    {"variable_global_set", F_VariableGlobalSet, 2, 0},
    {"variable_instance_exists", F_VariableInstanceExists, 2, 0},
    {"variable_instance_get", F_VariableInstanceGet, 2, 0},
    {"variable_instance_set", F_VariableInstanceSet, 3, 0},
    {"variable_instance_get_names", F_VariableInstanceGetNames, 1, 0},
    {"clipboard_has_text", F_ClipboardHasText, 0, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1, 0},
    {"clipboard_get_text", F_ClipboardGetText, 0, 0},
};

constexpr MiscBuiltin kGameSpeedBuiltins[] = {
    {"game_set_speed", F_GameSetSpeed, 2, 1},
    {"game_get_speed", F_GameGetSpeed, 2, 1},
};

// Row is a template parameter so that kDateFunctions can go through the same loop; a row type only
// needs name, routine, argumentCount and flag. The array size is deduced, so adding a row to a
// table is enough to register it.
template <typename Row, size_t N>
void AddRows(const Row (&rows)[N])
{
    for (const Row& row : rows) FunctionTable_Add(row.name, row.routine, row.argumentCount, row.flag);
}

}  // namespace

// Any one of the three conditions is enough. Function_Misc_Register asks once, while filling the
// function table, so the switches, process state and game data must be settled before then.
bool ExternalCalls_Disabled()
{
    return Runner_Switches().steam || Runner_Process().continueMode || GameData_Get().externalLibrariesOff;
}

void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Set first so that each refusal below can simply return, leaving the script with -1.
    RValue_SetReal(&result, -1.0);
    // The arguments are dll, name, convention, result kind, count, then one kind per argument. A
    // two-argument function therefore needs argc 7. Because argc must be above 4 and equal n + 5,
    // a count that passes cannot be negative.
    const int n = argc > 4 ? Code_GetArgInt32(args, 4) : -1;
    if (argc <= 4 || argc != n + 5) {
        Runtime_Error("Wrong number of arguments to external_define()", false);
        return;
    }
    // This check must come before the kinds are stored, as stringArguments has room for
    // DLL_MAX_ARGUMENTS entries.
    if (n > DLL_MAX_ARGUMENTS) {
        Runtime_Error("DLL functions can have at most 16 arguments", false);
        return;
    }
    bool stringArguments[DLL_MAX_ARGUMENTS] = {};
    for (int i = 0; i < n; ++i) stringArguments[i] = Code_GetArgInt32(args, 5 + i) == 1;
    if (n > 4) {
        for (int i = 0; i < n; ++i) {
            // Here every kind must be exactly 0. With four arguments or fewer, a kind other than 1
            // is simply taken as real; above four it is refused.
            if (Code_GetArgInt32(args, 5 + i) != 0) {
                Runtime_Error("DLL functions with more than 4 arguments cannot have string arguments", false);
                return;
            }
        }
    }
    const ArgText dll = Code_GetArgString(args, 0);
    const ArgText name = Code_GetArgString(args, 1);
    const int convention = Code_GetArgInt32(args, 2);
    const bool stringResult = Code_GetArgInt32(args, 3) == 1;
    ReportDefine(result, DLL_Define(dll.get(), name.get(), convention, n, stringArguments, stringResult));
}

void F_ExternalCall(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A missing id is treated like a failed define: the result is -1 and DLL_Call is not reached.
    const int id = argc >= 1 ? Code_GetArgInt32(args, 0) : -1;
    if (id < 0) {
        RValue_SetReal(&result, -1.0);
        return;
    }
    // A library function takes at most 16 arguments; further ones are not
    // passed rather than copied past the argument buffer.
    int count = argc - 1;
    // With argc 20 there are 19 arguments after the id, and the first 16 are passed. With argc 1
    // the count is 0.
    if (count > DLL_MAX_ARGUMENTS) count = DLL_MAX_ARGUMENTS;
    DLL_Call(&result, id, count, args + 1);
}

void F_ExternalFree(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Takes the library's name, not the id that a define returned.
    const ArgText dll = Code_GetArgString(args, 0);
    if (dll.get() != nullptr) DLL_FreeByName(dll.get());
}

void Debug_ShowMessage(const RValue* value)
{
    char* converted = nullptr;
    const char* text = nullptr;
    // A string's text is borrowed from the value, while other kinds are converted into a buffer
    // that this function must free at the end. Keeping converted separate from text records which
    // case applies.
    if (RValue_Kind(*value) == KIND_STRING) {
        text = RValue_GetString(value);
        if (text == nullptr) text = "";
    } else {
        converted = RValue_ToText(value);
        text = converted;
    }
    const size_t length = std::strlen(text);
    if (length <= 1024) {
        OutputConsole->Output("%s\n", text);
    } else {
        constexpr size_t PIECE = 1023;
        // Subtracting 1 keeps the last part from being empty. A length of 2046 gives one full
        // piece and a tail of 1023; 2047 gives two pieces and a tail of 1. Only the tail carries
        // the newline, so the pieces join into one line of output.
        const size_t pieces = (length - 1) / PIECE;
        char piece[PIECE + 1];
        for (size_t i = 0; i < pieces; ++i) {
            std::memcpy(piece, text + i * PIECE, PIECE);
            piece[PIECE] = '\0';
            OutputConsole->Output("%s", piece);
        }
        OutputConsole->Output("%s\n", text + pieces * PIECE);
    }
    if (converted != nullptr) Code_Free(converted);
}

void F_ShowDebugMessage(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Debug_ShowMessage(&args[0]);
    if (RValue_Kind(args[0]) == KIND_STRING) Debug_AddTag(DEBUG_TAG_SCRIPT, "%s", RValue_GetString(&args[0]));
}

void F_ShowDebugOverlay(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The overlay flags "-debug" and "-audiodebug" start.
    int& flags = Runner_Switches().debugOverlayFlags;
    // Only this bit changes, so other overlay flags survive: 3 becomes 1 when switched off.
    if (Code_GetArgBool(args, 0)) flags |= 2;
    else flags &= ~2;
}

void F_DebugEvent(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const ArgText text = Code_GetArgString(args, 0);
    if (text.get() == nullptr) return;
    // The text is tagged whether or not it matches a switch, so scripts can also use the call as a
    // plain marker.
    Debug_AddTag(DEBUG_TAG_SCRIPT, "%s", text.get());
    for (const DebugEventSwitch& s : kDebugEventSwitches) {
        if (std::strncmp(text.get(), s.prefix, static_cast<size_t>(s.length)) == 0) s.apply();
    }
}

void F_AlarmSet(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    // Alarms belong to the calling instance; without one the call does nothing, and F_AlarmGet
    // answers -1.
    if (self != nullptr) self->SetAlarm(Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1));
}

void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, self != nullptr ? self->GetAlarm(Code_GetArgInt32(args, 0)) : -1);
}

void F_VariableGlobalExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(result, false);
    const ArgText name = Code_GetArgString(args, 0);
    if (name.get() == nullptr) return;
    int index = -1;
    // Starts as unset, so a script name with no slot falls through the switch and reports false
    // just like a slot never assigned.
    RValue value = RValue_MakeKind(KIND_UNSET);
    switch (KindOf(name.get(), &index)) {
    case NameKind::InstanceBuiltin: return;
    case NameKind::GlobalBuiltin: Variable_GetValue(nullptr, index, ARRAY_INDEX_NONE, &value); break;
    case NameKind::Script: {
        const int slot = Code_Variable_Lookup(g_pGlobal, name.get());
        if (slot >= 0) Variable_GetGlobal(slot + VARIABLE_ID_BASE, ARRAY_INDEX_NONE, &value);
        break;
    }
    }
    SetBool(result, IsSet(value));
    RValue_Release(&value);
}

void F_VariableGlobalGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Released at once, so the early returns for a missing name or an instance built-in give
    // undefined.
    RValue_Release(&result);
    const ArgText name = Code_GetArgString(args, 0);
    if (name.get() == nullptr) return;
    int index = -1;
    switch (KindOf(name.get(), &index)) {
    case NameKind::InstanceBuiltin: return;
    case NameKind::GlobalBuiltin: Variable_GetValue(nullptr, index, ARRAY_INDEX_NONE, &result); return;
    case NameKind::Script: {
        // A plain lookup, so reading an unknown name does not create the global. Only
        // F_VariableGlobalSet adds names.
        const int slot = Code_Variable_Lookup(g_pGlobal, name.get());
        if (slot >= 0) Variable_GetGlobal(slot + VARIABLE_ID_BASE, ARRAY_INDEX_NONE, &result);
        // An unset global reads as undefined, never as the unset marker.
        if (!IsSet(result)) RValue_Release(&result);
        return;
    }
    }
}

void F_VariableGlobalSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const ArgText name = Code_GetArgString(args, 0);
    if (name.get() == nullptr) return;
    int index = -1;
    switch (KindOf(name.get(), &index)) {
    case NameKind::InstanceBuiltin: return;
    case NameKind::GlobalBuiltin: Variable_SetValue(nullptr, index, ARRAY_INDEX_NONE, &args[1]); return;
    case NameKind::Script:
        if (g_pGlobal == nullptr) return;
        Variable_SetGlobal(Code_Variable_LookupOrAdd(g_pGlobal, name.get()) + VARIABLE_ID_BASE, ARRAY_INDEX_NONE,
                           &args[1]);
        return;
    }
}

void F_VariableInstanceExists(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetBool(result, false);
    const int32_t target = Code_GetArgInt32(args, 0);
    const ArgText name = Code_GetArgString(args, 1);
    if (name.get() == nullptr) return;
    bool found = false;
    // With is given local copies, leaving the routine's own self and other as they were.
    CInstance* iterSelf = self;
    CInstance* iterOther = other;
    With(iterSelf, iterOther, target, [&](CInstance* instance, CInstance*) {
        // The target may cover several instances, and one that has the variable is enough. Once
        // found is set, the rest are passed over without a lookup.
        if (!found && instance != nullptr && instance->IsLive()) found = InstanceHasVariable(instance, name.get());
    });
    SetBool(result, found);
}

void F_VariableInstanceGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_Release(&result);
    CInstance* instance = InstanceOfId(Code_GetArgInt32(args, 0));
    const ArgText name = Code_GetArgString(args, 1);
    if (instance == nullptr || name.get() == nullptr) return;
    // Covers both a variable that was not found and one that came back unset, so the script sees
    // undefined in either case.
    if (!ReadInstanceVariable(instance, name.get(), &result) || !IsSet(result)) RValue_Release(&result);
}

void F_VariableInstanceSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CInstance* instance = InstanceOfId(Code_GetArgInt32(args, 0));
    const ArgText name = Code_GetArgString(args, 1);
    if (instance == nullptr || name.get() == nullptr) return;
    const int builtin = Variable_BuiltIn_Find(name.get());
    // A new script name gets a slot on its first assignment. A built-in index is used as it
    // stands; only slots have VARIABLE_ID_BASE added.
    const int id = builtin >= 0 ? builtin : Code_Variable_LookupOrAdd(instance, name.get()) + VARIABLE_ID_BASE;
    Variable_SetValue(instance, id, ARRAY_INDEX_NONE, &args[2]);
}

void F_VariableInstanceGetNames(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_Release(&result);
    result.kind = KIND_ARRAY;
    // The array is made before the instance is looked up, so an unknown id gives an empty array
    // rather than undefined.
    result.pRefArray = SharedArray_Create(&result);
    CInstance* instance = InstanceOfId(Code_GetArgInt32(args, 0));
    if (instance == nullptr || instance->m_variables == nullptr) return;
    int position = 0;
    int32_t slot = 0;
    int32_t count = 0;
    while (RValue** cell = instance->m_variables->Iterate(position, &slot)) {
        // Unset cells are skipped without advancing count, so the names stay contiguous. If slots
        // 0 and 3 are set and 1 is not, the names land at elements 0 and 1.
        if (!IsSet(**cell)) continue;
        const std::string name =
            Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_INSTANCE, slot + VARIABLE_ID_BASE);
        RValue text = RValue_MakeKind(KIND_UNDEFINED);
        RValue_SetString(&text, name.c_str());
        RValue_SetElement(&result, &text, count++);
        RValue_Release(&text);
    }
}

void F_GameSetSpeed(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const double value = Code_GetArgReal(args, 0);
    const int32_t type = Code_GetArgInt32(args, 1);
    if (value < 0.0) {
        Show_Error("game_set_speed() - game time can't run backwards", false);
        return;
    }
    CTimingSource& source = Timing_Source();
    // Zero is handled before the type is looked at, which also keeps it out of the division below.
    // Type 0 gives frames per second and type 1 microseconds per frame: 20000 becomes 50 frames
    // per second. For a non-zero value, other types change nothing.
    if (value == 0.0) source.SetFixedFPS(0.0);
    else if (type == 0) source.SetFixedFPS(value);
    else if (type == 1) source.SetFixedFPS(1000000.0 / value);
}

void F_GameGetSpeed(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CTimingSource& source = Timing_Source();
    // Written as a negated comparison so that a NaN rate also reads as 0. Otherwise type 0 returns
    // frames per second and any other type returns microseconds per frame, so 50 reads as 20000.
    if (!(source.FixedRate() > 0.0)) RValue_SetReal(&result, 0.0);
    else if (Code_GetArgInt32(args, 0) == 0) RValue_SetReal(&result, source.GetFPS());
    else RValue_SetReal(&result, 1000000.0 / source.GetFPS());
}

void Function_Misc_Register()
{
    AddRows(kEventBuiltins);
    // When external calls are disabled these names are never added to the function table, so the
    // routines need no check of their own.
    if (!ExternalCalls_Disabled()) AddRows(kExternalBuiltins);
    AddRows(kProgramBuiltins);
    AddRows(kDateFunctions);
    AddRows(kGameSpeedBuiltins);
}

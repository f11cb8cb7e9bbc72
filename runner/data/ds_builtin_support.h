#pragma once
// What every ds built-in shares: the index test and the ways a result is set.

#include <cstdint>

#include "runner/core/memory_manager.h"
#include "runner/data/ds_builtins.h"
#include "runner/data/ds_tables.h"
#include "runner/script/arg_readers.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

// The live container named by argument i, else null after the message.
template <typename T>
T* DS_Lookup(DsTable<T>& table, RValue* args, int i)
{
    T* container = table.Get(Code_GetArgInt32(args, i));
    if (container == nullptr) DS_ReportMissing();
    return container;
}

inline void DS_SetReal(RValue& result, double d)
{
    RValue_Release(&result);
    result = RValue_MakeReal(d);
}

inline void DS_SetUndefined(RValue& result) { RValue_Release(&result); }

// A copy of a stored value; keepMarks false clears the top byte of the
// copy's kind word, so scripts see a plain number.
inline void DS_SetCopy(RValue& result, const RValue* value, bool keepMarks = true)
{
    RValue copy = RValue_MakeKind(KIND_UNDEFINED);
    if (value != nullptr) RValue_Copy(&copy, value);
    if (!keepMarks) copy.kind &= 0x00ffffffu;
    RValue_Release(&result);
    result = copy;
}

// Takes over a writer's text.
inline void DS_SetText(RValue& result, char* text)
{
    RValue_SetString(&result, text);
    MemoryManager_Free(text);
}

// The legacy flag of the read built-ins: a third argument above 0.
inline bool DS_LegacyFlag(int argc, RValue* args) { return argc == 3 && Code_GetArgInt32(args, 2) > 0; }

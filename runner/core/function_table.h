#pragma once
// The built-in function table's entry record. The table itself (adding,
// finding, the registration of every group) comes with the function table.

#include <cstdint>

struct RValue;
class CInstance;

// The built-in signature: (result, self, other, argument count, arguments).
using TRoutine = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

struct FunctionEntry {
    char m_name[64];  // zero-terminated, up to 63 characters
    TRoutine m_routine;
    int32_t m_argumentCount;  // -1 = any number
    uint8_t m_flag;
    int32_t m_unused;
};

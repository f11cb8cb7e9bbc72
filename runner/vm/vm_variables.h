#pragma once
// Where `push` of a string constant finds its texts: the container's string
// table by default; a test or a debugger-sent block may supply its own.

#include <cstdint>

struct VMStringTable {
    const char* (*text)(uint32_t index);  // null for an entry without text
    uint32_t (*count)();
};
void VM_SetStringTable(const VMStringTable& table);
VMStringTable VM_DefaultStringTable();

// Transitional body over the C heap; the pooled manager replaces this file.
#include "runner/core/memory_manager.h"

#include <cstdlib>
#include <cstring>

void* MemoryManager_Alloc(size_t size, const char*, int, bool clear)
{
    if (size == 0) return nullptr;
    return clear ? std::calloc(1, size) : std::malloc(size);
}
void MemoryManager_Free(void* p) { std::free(p); }
void* MemoryManager_ReAlloc(void* p, size_t size, const char*, int) { return std::realloc(p, size); }
bool MemoryManager_IsAllocated(const void*) { return false; }
void MemoryManager_Init() {}
void MemoryManager_DumpMemory() {}
void MemoryManager_PushContext(const char*) {}
void MemoryManager_PopContext() {}
void MemoryManager_FrameTick() {}

#pragma once
// The one allocator for the runner's records, text buffers and tables.
// Every call carries the source file and line of the request for diagnostics.

#include <cstddef>

void* MemoryManager_Alloc(size_t size, const char* file, int line, bool clear);
void MemoryManager_Free(void* p);
void* MemoryManager_ReAlloc(void* p, size_t size, const char* file, int line);
bool MemoryManager_IsAllocated(const void* p);

// ReAlloc on the pointer held in a variable, storing the result back.
template <typename T>
void MemoryManager_SetLength(T** variable, size_t size, const char* file, int line)
{
    *variable = static_cast<T*>(MemoryManager_ReAlloc(*variable, size, file, line));
}

void MemoryManager_Init();
void MemoryManager_DumpMemory();
void MemoryManager_PushContext(const char* label);
void MemoryManager_PopContext();
void MemoryManager_FrameTick();

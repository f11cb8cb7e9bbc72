#pragma once
// The buffer table: scripts hold slot numbers, never buffers or addresses.
// A number from a script is a buffer only when it names a live slot.

#include <cstdint>

#include "runner/data/buffer.h"
#include "runner/script/value.h"

// The lowest free slot; the table doubles (from 32) when none is free.
int32_t Buffer_NewIndex();
// The live buffer at the index, else null.
Buffer_Standard* Buffer_Get(int32_t index);
// A new buffer of type 0 … 4 in a new slot; another type is fatal.
int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment);
// A fixed buffer holding a copy of the bytes, in a new slot.
int32_t Buffer_CreateFromBytes(const void* bytes, int32_t size);
void Buffer_Delete(int32_t index);
// Deletes every buffer (shutdown, tests).
void Buffer_DeleteAll();
// Write on the buffer at the index; -1 after a message when there is none.
int32_t Buffer_WriteByIndex(int32_t index, int32_t type, RValue* value);

// Registers the buffer built-ins in their fixed order (the "Buffers.." group).
void InitBufferFunctions();

#pragma once
// The asset chunks of a loaded container handed to their tables in file
// order, and the common chunk header reader (u32 count, count u32 offsets
// from the container's start, 0 for an empty slot). The core chunk walk has
// no hook for subsystem loaders yet, so start-up calls Asset_LoadChunks after
// LoadGameData.

#include <cstdint>
#include <string>
#include <vector>

#include "runner/core/container_loader.h"

// The entry offsets of a chunk, each checked to lie inside the container;
// a malformed list fails naming the chunk.
LoadResult Asset_ReadEntryOffsets(const char* tag, uint32_t chunk, uint32_t length, std::vector<uint32_t>& offsets);
// Bounds-checked little-endian reads of the loaded container.
bool Asset_ReadU32(uint32_t offset, uint32_t& value);
bool Asset_ReadI32(uint32_t offset, int32_t& value);
bool Asset_ReadF32(uint32_t offset, float& value);
// Reads SCPT, TMLN and OBJT (each after its Init), in file order.
LoadResult Asset_LoadChunks();

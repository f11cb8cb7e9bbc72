#pragma once
// What the asset tables share in reading their chunks: the common chunk
// header (u32 count, count u32 offsets from the container's start, 0 for an
// empty slot), bounds-checked reads, and the chunk walk's form of a loader.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runner/core/game_data.h"

// The entry offsets of a chunk, each checked to lie inside the container;
// a malformed list fails naming the chunk.
LoadResult Asset_ReadEntryOffsets(const char* tag, uint32_t chunk, uint32_t length, std::vector<uint32_t>& offsets);
// Bounds-checked little-endian reads of the loaded container.
bool Asset_ReadU32(uint32_t offset, uint32_t& value);
bool Asset_ReadI32(uint32_t offset, int32_t& value);
bool Asset_ReadF32(uint32_t offset, float& value);
// The chunk walk's loader of a table that reads the loaded container itself.
template <LoadResult (*Load)(uint32_t chunk, uint32_t length)>
bool AssetTableLoader(std::span<const uint8_t>, uint32_t dataOffset, uint32_t length, std::string* error)
{
    const LoadResult result = Load(dataOffset, length);
    if (!result.ok && error != nullptr) *error = result.message;
    return result.ok;
}

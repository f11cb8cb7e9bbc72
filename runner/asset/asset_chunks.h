#pragma once
// The asset subsystem's part in the container loader's chunk walk (its
// chunk loaders and start-of-load resets), and the common chunk header reader
// (u32 count, count u32 offsets from the container's start, 0 for an empty
// slot).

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
// Installs the loaders of OPTN, LANG, PATH, SCPT, TMLN, OBJT, ROOM and SPRT in
// the chunk walk, and their tables' resets (Option_Init, Language_Init,
// Path_Init, Script_Init, TimeLine_Init, Object_Init, Room_Init, Sprite_Init)
// among its start-of-load resets.
void Asset_InstallChunkLoaders();

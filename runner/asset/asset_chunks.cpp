/*
 * Reads single values and entry lists out of the loaded game data. Each read builds a ByteReader
 * over the current container, so the container must be loaded first and no view of it is kept
 * between calls.
 */
#include "runner/asset/asset_chunks.h"

#include <cstring>

#include "runner/asset/object_table.h"
#include "runner/asset/options.h"
#include "runner/asset/path.h"
#include "runner/asset/script_table.h"
#include "runner/asset/sprite.h"
#include "runner/asset/timeline_table.h"
#include "runner/core/byte_reader.h"
#include "runner/room/room_table.h"

bool Asset_ReadU32(uint32_t offset, uint32_t& value) { return ByteReader(GameData_Get().container).U32(offset, value); }

bool Asset_ReadI32(uint32_t offset, int32_t& value) { return ByteReader(GameData_Get().container).I32(offset, value); }

bool Asset_ReadF32(uint32_t offset, float& value) { return ByteReader(GameData_Get().container).F32(offset, value); }

LoadResult Asset_ReadEntryOffsets(const char* tag, uint32_t chunk, uint32_t length, std::vector<uint32_t>& offsets)
{
    offsets.clear();
    uint32_t count = 0;
    if (length < 4 || !Asset_ReadU32(chunk, count)) {
        return LoadResult::Failure(std::string("The ") + tag + " chunk is too short for its entry count");
    }
    // Dividing the length avoids the wrap that 4 * count could suffer for a huge count. A length
    // of 24 leaves 20 bytes after the count, so at most 5 entries pass.
    if (count > (length - 4) / 4) {
        return LoadResult::Failure(std::string("The ") + tag + " chunk claims " + std::to_string(count) +
                                   " entries, more than its length holds");
    }
    const size_t size = GameData_Get().container.size();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        Asset_ReadU32(chunk + 4 + 4 * i, offset);
        // Zero is kept as an empty slot, so positions in the list match asset indices. Testing
        // offset >= size first keeps size - offset from wrapping.
        if (offset != 0 && (offset >= size || size - offset < 4)) {
            return LoadResult::Failure(std::string("The ") + tag + " chunk's entry " + std::to_string(i) +
                                       " lies outside the container");
        }
        offsets.push_back(offset);
    }
    return LoadResult::Success();
}

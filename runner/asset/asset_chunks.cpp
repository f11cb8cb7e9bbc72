#include "runner/asset/asset_chunks.h"

#include <cstring>

#include "runner/asset/object_table.h"
#include "runner/asset/script_table.h"
#include "runner/asset/timeline_table.h"

bool Asset_ReadU32(uint32_t offset, uint32_t& value)
{
    const std::vector<uint8_t>& c = GameData_Get().container;
    if (offset > c.size() || c.size() - offset < 4) return false;
    value = static_cast<uint32_t>(c[offset]) | static_cast<uint32_t>(c[offset + 1]) << 8 |
            static_cast<uint32_t>(c[offset + 2]) << 16 | static_cast<uint32_t>(c[offset + 3]) << 24;
    return true;
}

bool Asset_ReadI32(uint32_t offset, int32_t& value)
{
    uint32_t raw = 0;
    if (!Asset_ReadU32(offset, raw)) return false;
    value = static_cast<int32_t>(raw);
    return true;
}

bool Asset_ReadF32(uint32_t offset, float& value)
{
    uint32_t raw = 0;
    if (!Asset_ReadU32(offset, raw)) return false;
    std::memcpy(&value, &raw, 4);
    return true;
}

LoadResult Asset_ReadEntryOffsets(const char* tag, uint32_t chunk, uint32_t length, std::vector<uint32_t>& offsets)
{
    offsets.clear();
    uint32_t count = 0;
    if (length < 4 || !Asset_ReadU32(chunk, count)) {
        return LoadResult::Failure(std::string("The ") + tag + " chunk is too short for its entry count");
    }
    if (count > (length - 4) / 4) {
        return LoadResult::Failure(std::string("The ") + tag + " chunk claims " + std::to_string(count) +
                                   " entries, more than its length holds");
    }
    const size_t size = GameData_Get().container.size();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        Asset_ReadU32(chunk + 4 + 4 * i, offset);
        if (offset != 0 && (offset >= size || size - offset < 4)) {
            return LoadResult::Failure(std::string("The ") + tag + " chunk's entry " + std::to_string(i) +
                                       " lies outside the container");
        }
        offsets.push_back(offset);
    }
    return LoadResult::Success();
}

LoadResult Asset_LoadChunks()
{
    const std::vector<uint8_t>& c = GameData_Get().container;
    if (c.size() < 8) return LoadResult::Failure("No game data was read, so there are no assets to load");
    uint64_t at = 8;
    while (at + 8 <= c.size()) {
        char tag[5] = {0, 0, 0, 0, 0};
        std::memcpy(tag, &c[at], 4);
        uint32_t length = 0;
        Asset_ReadU32(static_cast<uint32_t>(at + 4), length);
        const uint64_t data = at + 8;
        if (length > c.size() - data) return LoadResult::Failure(std::string("The ") + tag + " chunk runs past the container");
        const auto chunk = static_cast<uint32_t>(data);
        LoadResult result;
        if (std::strcmp(tag, "SCPT") == 0) {
            Script_Init();
            result = Script_Load(chunk, length);
        } else if (std::strcmp(tag, "TMLN") == 0) {
            TimeLine_Init();
            result = TimeLine_Load(chunk, length);
        } else if (std::strcmp(tag, "OBJT") == 0) {
            Object_Init();
            result = Object_Load(chunk, length);
        }
        if (!result.ok) return result;
        at = data + length;
    }
    return LoadResult::Success();
}

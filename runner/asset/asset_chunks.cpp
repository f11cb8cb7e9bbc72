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

namespace {

// The tables read the loader's copy of the container, the one the walk passes.
template <LoadResult (*Load)(uint32_t chunk, uint32_t length)>
bool TableLoader(std::span<const uint8_t>, uint32_t dataOffset, uint32_t length, std::string* error)
{
    const LoadResult result = Load(dataOffset, length);
    if (!result.ok && error != nullptr) *error = result.message;
    return result.ok;
}

struct AssetChunk {
    const char* tag;
    ChunkLoader load;
    const char* resetName;
    void (*reset)();
};

constexpr AssetChunk kAssetChunks[] = {
    {"OPTN", Option_Load, "Option_Init", Option_Init},
    {"LANG", Language_Load, "Language_Init", Language_Init},
    {"PATH", Path_Load, "Path_Init", Path_Init},
    {"SCPT", TableLoader<Script_Load>, "Script_Init", Script_Init},
    {"TMLN", TableLoader<TimeLine_Load>, "TimeLine_Init", TimeLine_Init},
    {"OBJT", TableLoader<Object_Load>, "Object_Init", Object_Init},
    {"ROOM", Room_Load, "Room_Init", Room_Init},
    {"SPRT", Sprite_Load, "Sprite_Init", Sprite_Init},
};

}  // namespace

void Asset_InstallChunkLoaders()
{
    for (const AssetChunk& chunk : kAssetChunks) {
        ContainerLoader_SetChunkLoader(chunk.tag, chunk.load);
        ContainerLoader_SetReset(chunk.resetName, chunk.reset);
    }
}

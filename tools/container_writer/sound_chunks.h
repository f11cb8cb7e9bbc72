#pragma once
// The audio chunks.
//
// SOND: u32 count, count u32 entry offsets (0: an empty slot). Entry: name,
// i32 kind (100 streamed Ogg file, 101 uncompressed in memory, 102 Ogg in
// memory, 103 decompressed on load; below 100 the older meaning), type
// (".ogg", ".wav"), file name (text references), i32 effects, f32 volume,
// f32 pitch, i32 audio group, i32 index into AUDO (-1: none).
// AGRP: u32 count, count u32 offsets of entries that start with the group's name.
// AUDO: u32 count, count u32 offsets of blocks {u32 size, size bytes of a file image}.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/container_writer/container_writer.h"

struct SoundRecord {
    std::string name;
    int32_t kind = 101;
    std::string type = ".wav";
    std::string fileName;
    int32_t effects = 0;
    float volume = 1.0f;
    float pitch = 1.0f;
    int32_t group = 0;
    int32_t audioIndex = -1;
};

void WriteSondChunk(ContainerWriter& writer, const std::vector<std::optional<SoundRecord>>& sounds);
void WriteAgrpChunk(ContainerWriter& writer, const std::vector<std::string>& groups);
void WriteAudoChunk(ContainerWriter& writer, const std::vector<std::vector<uint8_t>>& images);

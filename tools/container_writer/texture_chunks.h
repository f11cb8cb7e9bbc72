#pragma once
// The texture chunks: TXTR (the texture pages' image files) and TPAG (the
// texture-page entries that place each drawable image on a page).
//
// TXTR: u32 count, count u32 entry offsets; an entry is {u32 flags, u32 image
// offset} in runtime version 1 and {u32 flags, u32 mip count, u32 image
// offset} in runtime version 2 (major version 2 or more). The image files
// follow the entries inside the chunk.
//
// TPAG: u32 count, count u32 entry offsets (0 for an absent entry), then the
// entries, each eleven i16 fields (22 bytes); the last, at byte 20, is the
// index of the entry's page among the TXTR entries.

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/container_writer/container_writer.h"

struct TextureRecord {
    uint32_t flags = 0;
    uint32_t mipCount = 0;  // runtime version 2 only
    std::vector<uint8_t> image;
};

struct TexturePageEntry {
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    int16_t xOffset = 0;
    int16_t yOffset = 0;
    int16_t cropWidth = 0;
    int16_t cropHeight = 0;
    int16_t fullWidth = 0;
    int16_t fullHeight = 0;
    int16_t page = 0;
};

void WriteTxtrChunk(ContainerWriter& writer, bool runtimeVersion2, const std::vector<TextureRecord>& textures);
// An absent entry (nullopt) is written as offset 0. Returns each present
// entry's absolute offset (0 for the absent ones).
std::vector<uint32_t> WriteTpagChunk(ContainerWriter& writer, const std::vector<std::optional<TexturePageEntry>>& entries);

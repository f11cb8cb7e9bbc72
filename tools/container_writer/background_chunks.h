#pragma once
// The BGND chunk: u32 count, count u32 entry offsets (0: an empty slot).
//
// Entry: name, transparent, smooth, preload (u32 each), u32 offset of the
// texture-page entry (0: none). Layer-format data adds a version word; from
// version 2 on the tile set follows: tile width, tile height, output border
// x and y, columns, frames per tile, tile count, a word not read, the frame
// time (two words) and tile count x frames per tile tile ids.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/container_writer/container_writer.h"

struct BackgroundTileSet {
    uint32_t version = 2;
    int32_t tileWidth = 0, tileHeight = 0, borderX = 0, borderY = 0, columns = 0, framesPerTile = 0;
    uint64_t frameTime = 0;
    std::vector<uint32_t> tileIds;  // tile count x frames per tile
};

struct BackgroundRecord {
    std::string name;
    bool transparent = false;
    bool smooth = false;
    bool preload = false;
    uint32_t pageEntry = 0;  // absolute offset of its TPAG entry
    // Layer-format data only.
    std::optional<BackgroundTileSet> tileSet;
};

// Empty optionals are written as offset 0. Returns each present entry's
// absolute offset (0 for the empty slots).
std::vector<uint32_t> WriteBgndChunk(ContainerWriter& writer, bool layerFormat,
                                     const std::vector<std::optional<BackgroundRecord>>& backgrounds);

#pragma once
// Sprites for the tests of code that collides instances: square sprite
// records drawn by a rule, and a sprite table loaded from records through the
// same SPRT bytes the game data carries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runner/asset/sprite.h"
#include "tools/container_reader/container_reader.h"
#include "tools/container_writer/sprite_chunks.h"

// A size x size sprite with its origin at the top left (an instance at
// (x, y) covers x .. x + size - 1), one frame, and one mask whose pixel
// (x, y) is solid when the rule says so.
inline std::optional<SpriteRecord> SquareSprite(const char* name, int32_t size, bool precise,
                                                bool (*solid)(int x, int y))
{
    SpriteRecord record;
    record.name = name;
    record.width = record.height = size;
    record.bboxRight = record.bboxBottom = size - 1;
    record.precise = precise;
    record.frames = {0};
    std::vector<uint8_t> mask;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) mask.push_back(solid(x, y) ? 1 : 0);
    }
    record.masks = {mask};
    return record;
}

// The pair most collision tests stand on: sprite 0 "sBlock", a solid 16 x 16
// block tested by its box, and sprite 1 "sRing", a precise 16 x 16 ring whose
// inside is empty.
inline std::vector<std::optional<SpriteRecord>> BlockAndRingSprites()
{
    return {SquareSprite("sBlock", 16, false, [](int, int) { return true; }),
            SquareSprite("sRing", 16, true, [](int x, int y) { return x == 0 || y == 0 || x == 15 || y == 15; })};
}

// Fills the sprite table from the records. The table borrows its masks from
// the container, which the caller keeps for as long as the sprites are used.
inline bool LoadSpriteTable(const std::vector<std::optional<SpriteRecord>>& records, std::vector<uint8_t>& container,
                            std::string* error)
{
    ContainerWriter writer;
    WriteSprtChunk(writer, false, records);
    writer.WriteStringPool();
    const ContainerReader reader(writer.Finish());
    container = reader.Bytes();
    const ReadChunk sprites = reader.Chunk("SPRT");
    return Sprite_Load(container, static_cast<uint32_t>(sprites.data), sprites.size, error);
}

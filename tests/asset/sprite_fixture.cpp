/*
 * Writes a single sprite record into a container in memory and loads it back, throwing with the
 * loader's message if that fails.
 */
#include "tests/asset/sprite_fixture.h"

#include <stdexcept>

namespace spritefixture {

std::unique_ptr<LoadedSprite> LoadOne(const SpriteRecord& record)
{
    ContainerWriter writer;
    const std::vector<uint32_t> entries = WriteSprtChunk(writer, false, {record});
    writer.WriteStringPool();
    auto loaded = std::make_unique<LoadedSprite>();
    // The bytes reach their final home before the load, because the sprite borrows from them.
    loaded->container = writer.Finish();
    std::string error;
    if (!loaded->sprite.LoadFromChunk(loaded->container, entries.at(0), &error)) {
        throw std::runtime_error("the fixture sprite " + record.name + " did not load: " + error);
    }
    return loaded;
}

}  // namespace spritefixture

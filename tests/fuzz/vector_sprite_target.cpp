// A ".zbs" vector sprite file as sprite_add loads it: its characters (with
// their gradient and bitmap textures), frames and collision masks; a
// sprite that loads has its first shape tested against a point.

#include <span>
#include <string>

#include "runner/asset/sprite.h"
#include "runner/graphics/texture_table.h"
#include "tests/fuzz/fuzz_targets.h"

int Fuzz_VectorSprite(const uint8_t* data, size_t size)
{
    if (size > (1u << 16)) return 0;
    {
        CSprite sprite;
        std::string error;
        if (sprite.LoadVectorData(std::span<const uint8_t>(data, size), {}, 0, 0, false, &error)) {
            (void)sprite.ShapeCollision(1, 0, 0, 30, 1, 1, 2, 2);
        }
    }
    GR_Texture_DeleteAll();
    return 0;
}

#pragma once
// Sprites for the sprite tests: masks from rules, run-time style sprites from
// pictures of their frames, and data-file sprites read from a written entry.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runner/asset/sprite.h"
#include "runner/graphics/bitmap32.h"
#include "tools/container_writer/sprite_chunks.h"

namespace spritefixture {

using Mask = std::vector<uint8_t>;

// A mask whose pixel (x, y) is solid when the rule says so.
inline Mask MaskOf(int32_t width, int32_t height, const std::function<bool(int32_t, int32_t)>& solid)
{
    Mask mask;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) mask.push_back(solid(x, y) ? 1 : 0);
    }
    return mask;
}

// Gives the sprite one bitmap per frame, each drawn as rows of '#' (opaque),
// '.' (transparent) or a digit d (alpha d, nearly transparent); the size is
// the first frame's.
inline void GiveFrames(CSprite& sprite, const std::vector<std::vector<std::string>>& frames)
{
    sprite.Clear();
    sprite.m_height = static_cast<int32_t>(frames.at(0).size());
    sprite.m_width = static_cast<int32_t>(frames.at(0).at(0).size());
    for (const auto& rows : frames) {
        std::vector<uint32_t> pixels;
        for (const std::string& row : rows) {
            for (const char c : row) {
                const uint32_t alpha = c == '#' ? 0xFFu : c >= '0' && c <= '9' ? static_cast<uint32_t>(c - '0') : 0u;
                pixels.push_back(alpha << 24 | 0x102030u);
            }
        }
        sprite.m_bitmaps.push_back(new CBitmap32(sprite.m_width, sprite.m_height, pixels));
    }
    sprite.m_frameCount = static_cast<int32_t>(frames.size());
}

// A precise, transparent sprite whose masks are its frames' opaque pixels.
inline std::unique_ptr<CSprite> Masked(const std::vector<std::vector<std::string>>& frames, int32_t xOrigin = 0,
                                       int32_t yOrigin = 0)
{
    auto sprite = std::make_unique<CSprite>();
    GiveFrames(*sprite, frames);
    sprite->m_xOrigin = xOrigin;
    sprite->m_yOrigin = yOrigin;
    sprite->BuildPreciseMasks();
    return sprite;
}

// A data-file sprite with the container it borrows from.
struct LoadedSprite {
    std::vector<uint8_t> container;
    CSprite sprite;
};

std::unique_ptr<LoadedSprite> LoadOne(const SpriteRecord& record);

}  // namespace spritefixture

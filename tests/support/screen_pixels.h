#pragma once

// The window's pixels read back for pixel tests.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/graphics/pixel_readback.h"

// The width x height pixels at the window's top left as 0xAARRGGBB, row by
// row; empty when they cannot be read.
inline std::vector<uint32_t> ReadScreen(int width, int height)
{
    int w = width, h = height;
    uint32_t* block = GR_D3D_ReadScreenPixels(width, height, 0, 0, &w, &h);
    if (block == nullptr) return {};
    std::vector<uint32_t> out(block, block + static_cast<size_t>(w) * static_cast<size_t>(h));
    MemoryManager_Free(block);
    return out;
}

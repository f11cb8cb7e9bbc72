// The colours of the game's placeholder pictures, for tests that read them
// back from the screen.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tools/gamedata_generator/placeholder_art.h"

// A picture's fill (0xRRGGBB) as the generator paints it.
inline uint32_t PlaceholderFill(const std::string& name)
{
    const RgbaImage frame = PlaceholderArt_Frame(name, 40, 40, -1, -1, 0);
    const uint8_t* p = &frame.pixels[(20 * 40 + 20) * 4];
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

// Whether two 0xRRGGBB colours differ by at most the tolerance in each
// channel: 3 for a picture drawn as it is, more where a translucent overlay
// lies over it.
inline bool ColoursNear(uint32_t a, uint32_t b, int tolerance = 3)
{
    for (int shift : {0, 8, 16}) {
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > tolerance) return false;
    }
    return true;
}

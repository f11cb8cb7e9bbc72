#pragma once
// A WAV file image of 16-bit mono samples, as a game's AUDO chunk holds one.

#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<uint8_t> WavImage(const std::vector<int16_t>& samples, uint32_t rate)
{
    std::vector<uint8_t> out;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { out.push_back(static_cast<uint8_t>(v)); out.push_back(static_cast<uint8_t>(v >> 8)); };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    tag("RIFF");
    u32(36 + bytes);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    tag("data");
    u32(bytes);
    for (int16_t s : samples) u16(static_cast<uint16_t>(s));
    return out;
}

/*
 * Builds a 44-byte RIFF header followed by the samples, low byte first on any host; both writers
 * share one running offset, so the calls must stay in file order.
 */
#pragma once
// A WAV file image of 16-bit mono samples, as a game's AUDO chunk holds one.

#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<uint8_t> WavImage(const std::vector<int16_t>& samples, uint32_t rate)
{
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out(44 + size_t{bytes}, 0);
    size_t at = 0;
    auto put = [&](uint32_t value, int width) {
        for (int i = 0; i < width; ++i) out[at++] = static_cast<uint8_t>(value >> (8 * i));
    };
    auto tag = [&](const char* text) {
        std::memcpy(out.data() + at, text, 4);
        at += 4;
    };
    tag("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 3 samples give bytes = 6, so 42 here in a
    // 50-byte image.
    put(36 + bytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);  // PCM
    put(1, 2);  // mono
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    tag("data");
    put(bytes, 4);
    for (int16_t sample : samples) put(static_cast<uint16_t>(sample), 2);
    return out;
}

// Key hashes of the open-addressing map. MurmurHash3 reads its 4-byte blocks
// little-endian through memcpy, so texts at any alignment hash the same.

#include "runner/core/chash_map.h"

namespace {

// The shift count must stay between 1 and 31, because a count of 0 would shift right by the full
// 32 bits, which is undefined.
uint32_t RotateLeft(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

uint32_t FinalMix(uint32_t h)
{
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

}  // namespace

uint32_t MurmurHash3(const void* bytes, size_t length, uint32_t seed)
{
    constexpr uint32_t c1 = 0xCC9E2D51u;
    constexpr uint32_t c2 = 0x1B873593u;
    const auto* data = static_cast<const unsigned char*>(bytes);
    size_t blocks = length / 4;
    uint32_t h = seed;

    for (size_t i = 0; i < blocks; ++i) {
        const unsigned char* b = data + 4 * i;
        // Assembling the word from single bytes makes the hash independent of the host's byte
        // order as well as of alignment.
        uint32_t k = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
                     static_cast<uint32_t>(b[3]) << 24;
        k *= c1;
        k = RotateLeft(k, 15);
        k *= c2;
        h ^= k;
        h = RotateLeft(h, 13);
        h = h * 5 + 0xE6546B64u;
    }

    const unsigned char* tail = data + 4 * blocks;
    uint32_t k = 0;
    switch (length & 3) {
    case 3:
        k ^= static_cast<uint32_t>(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= static_cast<uint32_t>(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = RotateLeft(k, 15);
        k *= c2;
        h ^= k;
        break;
    default:
        break;
    }

    // The tail step alone cannot tell a one-byte input from the same byte followed by a zero,
    // since both give the same k; mixing in the length separates them.
    h ^= static_cast<uint32_t>(length);
    return FinalMix(h);
}

uint32_t Hash_String(const char* text)
{
    // The empty text hashes to 0 with seed 0, which the map then files under hash 1.
    if (text == nullptr) text = "";
    return MurmurHash3(text, std::strlen(text), 0);
}

// Null must equal the empty text here because Hash_String gives both the same hash.
bool Hash_StringsEqual(const char* a, const char* b)
{
    if (a == b) return true;
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

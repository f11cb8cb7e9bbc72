#pragma once
// Bounds-checked little-endian reads of a byte range that the reader does not
// own. Every read answers false, leaving its output alone, when any of its
// bytes would lie outside the range; offsets are 64-bit so that an offset
// plus a count read from untrusted data cannot wrap.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

class ByteReader {
public:
    ByteReader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    explicit ByteReader(std::span<const uint8_t> bytes) : m_bytes(bytes.data()), m_size(bytes.size()) {}

    size_t Size() const { return m_size; }
    const uint8_t* Data() const { return m_bytes; }
    bool Has(uint64_t at, uint64_t count) const { return at <= m_size && count <= m_size - at; }

    bool U8(uint64_t at, uint8_t& out) const
    {
        if (!Has(at, 1)) return false;
        out = m_bytes[at];
        return true;
    }
    bool U16(uint64_t at, uint16_t& out) const
    {
        if (!Has(at, 2)) return false;
        out = static_cast<uint16_t>(m_bytes[at] | (m_bytes[at + 1] << 8));
        return true;
    }
    bool U32(uint64_t at, uint32_t& out) const
    {
        if (!Has(at, 4)) return false;
        out = static_cast<uint32_t>(m_bytes[at]) | static_cast<uint32_t>(m_bytes[at + 1]) << 8 |
              static_cast<uint32_t>(m_bytes[at + 2]) << 16 | static_cast<uint32_t>(m_bytes[at + 3]) << 24;
        return true;
    }
    bool I32(uint64_t at, int32_t& out) const
    {
        uint32_t word = 0;
        if (!U32(at, word)) return false;
        out = static_cast<int32_t>(word);
        return true;
    }
    bool U64(uint64_t at, uint64_t& out) const
    {
        uint32_t low = 0;
        uint32_t high = 0;
        if (!Has(at, 8)) return false;
        U32(at, low);
        U32(at + 4, high);
        out = (uint64_t{high} << 32) | low;
        return true;
    }
    bool F32(uint64_t at, float& out) const
    {
        uint32_t word = 0;
        if (!U32(at, word)) return false;
        std::memcpy(&out, &word, 4);
        return true;
    }

private:
    const uint8_t* m_bytes;
    size_t m_size;
};

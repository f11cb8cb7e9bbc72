#pragma once
// Little-endian writes of the debugger's replies, field after field, into a
// growing byte block. Counts and sizes known only after what follows are
// written as 0 and patched (Mark, then Patch with the count).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

class DebugWriter {
public:
    explicit DebugWriter(std::vector<uint8_t>& out) : m_out(out) {}

    size_t Size() const { return m_out.size(); }
    std::vector<uint8_t>& Bytes() { return m_out; }

    void U8(uint8_t v) { m_out.push_back(v); }
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void S32(int32_t v) { Raw(&v, 4); }
    void U64(uint64_t v) { Raw(&v, 8); }
    void F32(float v) { Raw(&v, 4); }
    void F64(double v) { Raw(&v, 8); }
    void Bytes(const void* data, size_t size)
    {
        if (size == 0 || data == nullptr) return;
        const size_t at = m_out.size();
        m_out.resize(at + size);
        std::memcpy(m_out.data() + at, data, size);
    }
    // u32 length + 1, the bytes and a NUL; a missing text is "<null>".
    void Text(const char* text) { Text(std::string_view(text != nullptr ? text : "<null>")); }
    void Text(std::string_view text)
    {
        U32(static_cast<uint32_t>(text.size() + 1));
        Bytes(text.data(), text.size());
        U8(0);
    }
    // u32 length, the bytes, zeros up to a multiple of 4.
    void BytesPadded(const void* data, size_t size)
    {
        U32(static_cast<uint32_t>(size));
        Bytes(data, size);
        for (size_t n = size; n % 4 != 0; ++n) U8(0);
    }
    // A u32 to be patched; returns where it is.
    size_t Mark()
    {
        const size_t at = m_out.size();
        U32(0);
        return at;
    }
    void Patch(size_t at, uint32_t v)
    {
        if (at + 4 <= m_out.size()) std::memcpy(m_out.data() + at, &v, 4);
    }

private:
    // The host is little-endian (x86-64, aarch64), so a copy is the layout.
    void Raw(const void* v, size_t n) { Bytes(v, n); }
    std::vector<uint8_t>& m_out;
};

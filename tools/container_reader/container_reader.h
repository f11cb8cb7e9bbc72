#pragma once
// A deliberately small reader of written containers, kept apart from the
// writer so the tests and the game-data check read the bytes against the
// format, not against the writer's own idea of it. Every read is
// bounds-checked and throws std::out_of_range.

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

struct ReadChunk {
    std::string tag;
    size_t data = 0;    // offset of the chunk's data
    uint32_t size = 0;  // length of the data
};

class ContainerReader {
public:
    explicit ContainerReader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

    uint8_t U8(size_t at) const { return m_bytes.at(at); }
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(Unsigned(at, 2)); }
    uint32_t U32(size_t at) const { return static_cast<uint32_t>(Unsigned(at, 4)); }
    int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
    uint64_t U64(size_t at) const { return Unsigned(at, 8); }
    float F32(size_t at) const
    {
        const uint32_t bits = U32(at);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    std::string Tag(size_t at) const
    {
        Check(at, 4);
        return std::string(m_bytes.begin() + static_cast<std::ptrdiff_t>(at), m_bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
    }

    // The chunks from offset 8 on; each must lie wholly inside the file and
    // the last must end exactly at the end of the file.
    std::vector<ReadChunk> Chunks() const
    {
        std::vector<ReadChunk> chunks;
        size_t at = 8;
        while (at < m_bytes.size()) {
            ReadChunk chunk{Tag(at), at + 8, U32(at + 4)};
            Check(chunk.data, chunk.size);
            chunks.push_back(chunk);
            at = chunk.data + chunk.size;
        }
        return chunks;
    }

    ReadChunk Chunk(const std::string& tag) const
    {
        for (const ReadChunk& chunk : Chunks()) {
            if (chunk.tag == tag) return chunk;
        }
        throw std::out_of_range("no chunk " + tag + " in the container");
    }

    // The text a text field names: the offset must be an entry of the STRG
    // offset table plus 4 (the text's first byte, after its length), and the
    // entry must end in a 0 byte.
    std::string Text(uint32_t offset) const
    {
        const ReadChunk strg = Chunk("STRG");
        const uint32_t count = U32(strg.data);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t entry = U32(strg.data + 4 + 4 * size_t{i});
            if (size_t{entry} + 4 == offset) return Entry(entry);
        }
        throw std::out_of_range("offset " + std::to_string(offset) + " is not the first byte of any STRG text");
    }

    // The STRG texts in table order.
    std::vector<std::string> PoolTexts() const
    {
        const ReadChunk strg = Chunk("STRG");
        std::vector<std::string> texts;
        const uint32_t count = U32(strg.data);
        for (uint32_t i = 0; i < count; ++i) texts.push_back(Entry(U32(strg.data + 4 + 4 * size_t{i})));
        return texts;
    }

private:
    void Check(size_t at, size_t width) const
    {
        if (at > m_bytes.size() || m_bytes.size() - at < width) {
            throw std::out_of_range(std::to_string(width) + " bytes at " + std::to_string(at) + " run past the container's " +
                                    std::to_string(m_bytes.size()) + " bytes");
        }
    }
    uint64_t Unsigned(size_t at, size_t width) const
    {
        Check(at, width);
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) value |= uint64_t{m_bytes[at + i]} << (8 * i);
        return value;
    }
    std::string Entry(size_t entry) const
    {
        const uint32_t length = U32(entry);
        Check(entry + 4, size_t{length} + 1);
        if (m_bytes[entry + 4 + length] != 0) {
            throw std::out_of_range("STRG entry at " + std::to_string(entry) + " does not end in a 0 byte");
        }
        return std::string(reinterpret_cast<const char*>(m_bytes.data() + entry + 4), length);
    }

    std::vector<uint8_t> m_bytes;
};

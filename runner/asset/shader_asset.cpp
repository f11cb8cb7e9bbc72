/*
 * Reads the SHDR chunk in two passes. Shader_Load first walks the chunk's offset table and has
 * ReadEntry decode each entry into an Entry, with Text fetching the strings. Only when all of them
 * have decoded does it reset the shader table, create one shader per Entry and, if a graphics
 * device exists, compile it. A malformed chunk fails the load, whereas a shader that does not
 * compile is only marked with an error.
 */
#include "runner/asset/shader_asset.h"

#include <array>
#include <cstring>
#include <vector>

#include "runner/core/byte_reader.h"
#include "runner/core/console.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/shader.h"

namespace {

// The top bit of an entry's kind word, telling that a version word and binary table follow the
// attribute names. The other bits are the kind itself: 0x80000001 is kind 1 with the tail present.
constexpr uint32_t kExtended = 0x80000000u;

// One decoded entry. Its strings are copies, so the second pass no longer needs the container.
struct Entry {
    std::string name;
    int kind = 0;
    std::array<std::string, 8> texts;
    std::vector<std::string> attributes;
};

// A NUL-terminated text at offset (0: none), or false when it leaves the container.
bool Text(std::span<const uint8_t> container, uint32_t offset, std::string& out)
{
    out.clear();
    if (offset == 0) return true;
    if (offset >= container.size()) return false;
    const auto* start = reinterpret_cast<const char*>(container.data() + offset);
    // The search stops at the container's end, so a text without a terminator is refused instead
    // of being read past the buffer.
    const void* end = std::memchr(start, 0, container.size() - offset);
    if (end == nullptr) return false;
    out.assign(start, static_cast<const char*>(end));
    return true;
}

bool ReadEntry(std::span<const uint8_t> container, uint32_t at, Entry& entry, std::string& why)
{
    const ByteReader reader(container);
    uint32_t word = 0;
    // 44 is the name offset, the kind word, eight text offsets and the attribute count, 4 bytes
    // each. This one check covers the reads up to the count, which is why their results are
    // ignored.
    if (!reader.Has(at, 44)) {
        why = "its fixed fields run past the container";
        return false;
    }
    reader.U32(at, word);
    if (!Text(container, word, entry.name)) {
        why = "its name lies outside the container";
        return false;
    }
    uint32_t kind = 0;
    reader.U32(uint64_t{at} + 4, kind);
    entry.kind = static_cast<int>(kind & ~kExtended);
    for (size_t i = 0; i < entry.texts.size(); ++i) {
        reader.U32(uint64_t{at} + 8 + 4 * i, word);
        if (!Text(container, word, entry.texts[i])) {
            why = "its text " + std::to_string(i + 1) + " lies outside the container";
            return false;
        }
    }
    uint32_t count = 0;
    reader.U32(uint64_t{at} + 40, count);
    // The count is widened before multiplying: in 32 bits, 0x40000000 names times 4 would wrap to
    // 0 and pass the check.
    if (!reader.Has(uint64_t{at} + 44, uint64_t{count} * 4)) {
        why = "its " + std::to_string(count) + " attribute names run past the container";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        reader.U32(uint64_t{at} + 44 + 4 * uint64_t{i}, word);
        std::string name;
        if (!Text(container, word, name)) {
            why = "its attribute " + std::to_string(i) + " lies outside the container";
            return false;
        }
        entry.attributes.push_back(std::move(name));
    }
    if ((kind & kExtended) == 0) return true;
    const uint64_t tail = uint64_t{at} + 44 + 4 * uint64_t{count};
    uint32_t version = 0;
    if (!reader.U32(tail, version)) {
        why = "its version word runs past the container";
        return false;
    }
    // The binaries are never read; their pairs must still lie in the container.
    const uint64_t pairs = version >= 2 ? 6 : version > 0 ? 4 : 0;
    // Each pair takes 8 bytes, so version 1 needs 32 bytes after the version word, version 2 or
    // later needs 48, and version 0 none.
    if (!reader.Has(tail + 4, pairs * 8)) {
        why = "its binary table runs past the container";
        return false;
    }
    return true;
}

}  // namespace

bool Shader_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = "The SHDR chunk is malformed: " + why;
        return false;
    };
    const ByteReader reader(container);
    if (!reader.Has(dataOffset, length)) return fail("it runs past the container");
    uint32_t count = 0;
    if (length < 4 || !reader.U32(dataOffset, count)) return fail("it is too short for its shader count");
    // Dividing the length avoids multiplying an unchecked count. A 16-byte chunk has room for (16
    // - 4) / 4 = 3 offsets.
    if (count > (length - 4) / 4) {
        return fail("it claims " + std::to_string(count) + " shaders, more than its " + std::to_string(length) + " bytes hold");
    }
    // Everything is read before the table changes, so a bad chunk leaves it as it was.
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        reader.U32(uint64_t{dataOffset} + 4 + 4 * uint64_t{i}, at);
        // An offset of 0 creates no shader. Messages therefore quote i, the place in the chunk,
        // rather than the place in entries.
        if (at == 0) continue;
        Entry entry;
        std::string why;
        if (!ReadEntry(container, at, entry, why)) return fail("shader " + std::to_string(i) + " at offset " + std::to_string(at) + ": " + why);
        entries.push_back(std::move(entry));
    }
    Shader_Init();
    for (const Entry& entry : entries) {
        CShader* shader = Shader_Create(entry.name, entry.kind, entry.texts, entry.attributes);
        if (GR_Device() == nullptr) continue;  // compiled when first asked for
        // The generic error is only for a compile that failed without setting hasError; an error
        // already recorded on the shader is kept.
        if (!GR_Shader_Compile(shader) && !shader->hasError) {
            if (DebugConsole != nullptr) {
                DebugConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                                     shader->name.c_str());
            }
            shader->hasError = true;
            shader->error = "Invalid shader";
        }
    }
    return true;
}

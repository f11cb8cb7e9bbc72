#pragma once
// Writes game-data containers for tests and for the stand-in game data.
//
// A container is "FORM", a u32 size (the file's length - 8) and then chunks,
// each a 4-byte tag, a u32 length of its data and the data; every integer is
// little-endian. Fields inside chunks point at other places by absolute u32
// offsets from the container's start, and texts live once each in the STRG
// chunk, so a writer constantly needs addresses it does not know yet.
//
// The writer appends bytes to one buffer and records every field whose value
// depends on a later place as a fix-up {position, target}. Targets are labels
// (a place defined by the caller, before or after the field) or texts (placed
// when the caller writes the STRG chunk, in order of first use, one entry per
// distinct text). Finish resolves every fix-up; it refuses to hand back bytes
// while any field still names an undefined place, so a mistake in a fixture is
// an error and never a silent 0.
//
// Chunk writers for the individual chunk kinds are free functions over this
// class (gen8_chunk.h, option_chunks.h); a new chunk kind is one more such
// function using BeginChunk/EndChunk, the Put functions, labels and texts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Every misuse of the writer (an unresolved label, a chunk left open, a text
// that has no place in the pool) is reported with this exception.
class ContainerWriterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A place in the output that fields may reference before it is defined.
// Only meaningful with the writer that made it; a default one names nothing.
struct Label {
    uint32_t id = UINT32_MAX;
};

class ContainerWriter {
public:
    // formTag is "FORM"; "MROF" (the reversed tag some containers carry) is
    // accepted so that loaders can be tested against it.
    explicit ContainerWriter(std::string_view formTag = "FORM");

    // Chunks. One chunk is open at a time; its length is fixed by EndChunk.
    void BeginChunk(std::string_view tag);
    void EndChunk();
    void PutEmptyChunk(std::string_view tag);

    // Little-endian fields at the current position.
    void PutU8(uint8_t value);
    void PutU16(uint16_t value);
    void PutU32(uint32_t value);
    void PutI32(int32_t value);
    void PutU64(uint64_t value);
    void PutI64(int64_t value);
    void PutF32(float value);
    void PutF64(double value);
    void PutBytes(std::span<const uint8_t> bytes);
    void PutZeros(size_t count);
    void AlignTo(size_t boundary);

    // Absolute offset of the next byte written.
    size_t Position() const { return m_bytes.size(); }

    // A u32 whose value is known only later (a count, a length).
    size_t ReserveU32();
    void PatchU32(size_t at, uint32_t value);

    // Labels. The name only serves error messages.
    Label NewLabel(std::string name = {});
    void DefineLabel(Label label);
    Label LabelHere(std::string name = {});
    // u32: the label's absolute offset.
    void PutOffsetTo(Label label);
    // i32: the label's offset minus this field's own offset.
    void PutRelativeOffsetTo(Label label);
    // u32 count, then the count labels' absolute offsets.
    void PutPointerList(std::span<const Label> labels);
    // As above with count new labels, returned for the caller to define.
    std::vector<Label> PutPointerList(size_t count, std::string_view namePrefix = "entry");

    // Texts. A reference is the u32 offset of the text's first byte inside
    // its STRG entry (the entry's start + 4); 0 means no text.
    void PutStringRef(std::string_view text);
    // As above, or 0 when there is no text.
    void PutOptionalStringRef(const std::optional<std::string>& text);
    void PutNoString();
    // Adds the text to the pool without writing anything and returns its
    // index in the STRG offset table (how bytecode names its texts).
    uint32_t InternString(std::string_view text);
    // The STRG chunk: u32 count, count u32 offsets of the entries, then each
    // entry as u32 byte length, the bytes and a 0 byte. Every text used so far
    // goes in; later references may only name texts already placed.
    void WriteStringPool();

    // Resolves every fix-up, sets the FORM size and hands the bytes over.
    // The writer cannot be used afterwards.
    std::vector<uint8_t> Finish();

private:
    enum class FixupKind { Absolute, Relative, Text };
    struct Fixup {
        size_t at;
        FixupKind kind;
        uint32_t target;  // label id or text index
    };
    struct LabelInfo {
        std::string name;
        std::optional<size_t> position;
    };

    void RequireWritable() const;
    void RequireOpenChunk(std::string_view what) const;
    const LabelInfo& LabelFor(Label label) const;
    std::string LabelName(uint32_t id) const;
    void PutFixup(FixupKind kind, uint32_t target);
    void Poke32(size_t at, uint32_t value);

    std::vector<uint8_t> m_bytes;
    std::optional<size_t> m_chunkStart;  // offset of the open chunk's tag
    std::string m_openTag;
    bool m_finished = false;

    std::vector<LabelInfo> m_labels;
    std::vector<Fixup> m_fixups;

    std::vector<std::string> m_texts;  // in order of first use
    std::unordered_map<std::string, uint32_t> m_textIndex;
    std::vector<uint32_t> m_textOffsets;  // filled by WriteStringPool
    bool m_poolWritten = false;
};

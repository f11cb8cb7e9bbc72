/*
 * Builds a chunked container in one growing byte buffer; bytes are appended and never moved, so an
 * offset once read stays valid. Fields with a target not yet placed go through PutFixup, which
 * stores a zero and remembers where it is and what it waits for. DefineLabel and WriteStringPool
 * supply the places, and Finish writes them in. A caller opens a chunk, puts fields, closes it and
 * repeats, writes the string pool once no new text will follow, and calls Finish last.
 */
#include "tools/container_writer/container_writer.h"

#include <bit>
#include <cstdio>
#include <limits>

namespace {

constexpr size_t kTagSize = 4;
constexpr size_t kFormHeaderSize = 8;

std::string Hex(size_t value)
{
    // A 64-bit size_t needs at most 2 prefix characters, 16 digits and the terminator, 19 bytes in
    // all.
    char text[32];
    std::snprintf(text, sizeof text, "0x%zx", value);
    return text;
}

// Cuts the text to its first 40 bytes and marks the cut with dots, which bounds the length of
// error messages; substr clamps, so a shorter text passes whole.
std::string Quoted(std::string_view text)
{
    constexpr size_t kShown = 40;
    std::string quoted = "\"";
    quoted.append(text.substr(0, kShown));
    if (text.size() > kShown) quoted += "...";
    quoted += '"';
    return quoted;
}

void RequireTag(std::string_view tag)
{
    if (tag.size() != kTagSize) {
        throw ContainerWriterError("chunk tag " + Quoted(tag) + " must be exactly 4 bytes");
    }
}

}  // namespace

ContainerWriter::ContainerWriter(std::string_view formTag)
{
    if (formTag != "FORM" && formTag != "MROF") {
        throw ContainerWriterError("container tag " + Quoted(formTag) + " must be \"FORM\" or \"MROF\"");
    }
    m_bytes.reserve(1024);
    for (const char c : formTag) m_bytes.push_back(static_cast<uint8_t>(c));
    // Placeholder for the size at offset 4, which Finish fills in; the first chunk's tag therefore
    // lands at offset 8.
    for (size_t i = 0; i < 4; ++i) m_bytes.push_back(0);
}

void ContainerWriter::RequireWritable() const
{
    if (m_finished) throw ContainerWriterError("the container was already finished");
}

// Covers the finished check as well, so a method that calls this needs no separate
// RequireWritable.
void ContainerWriter::RequireOpenChunk(std::string_view what) const
{
    RequireWritable();
    if (!m_chunkStart) {
        throw ContainerWriterError(std::string(what) + " outside a chunk: every byte after the FORM header belongs to a chunk");
    }
}

void ContainerWriter::BeginChunk(std::string_view tag)
{
    RequireWritable();
    RequireTag(tag);
    if (m_chunkStart) {
        throw ContainerWriterError("chunk " + Quoted(tag) + " begun while chunk " + Quoted(m_openTag) + " is still open");
    }
    // Keeps the offset of the tag, not of the data: for a chunk begun at 8, the length field is at
    // 12 and the data starts at 16.
    m_chunkStart = m_bytes.size();
    m_openTag = tag;
    m_bytes.insert(m_bytes.end(), tag.begin(), tag.end());
    m_bytes.resize(m_bytes.size() + 4, 0);
}

void ContainerWriter::EndChunk()
{
    RequireOpenChunk("EndChunk");
    // The length leaves out the 8 header bytes: a chunk begun at 8 in a buffer now 22 bytes long
    // has its data at 16 and a length of 6. No padding is added, so the next tag follows directly.
    const size_t dataStart = *m_chunkStart + kTagSize + 4;
    const size_t length = m_bytes.size() - dataStart;
    if (length > std::numeric_limits<uint32_t>::max()) {
        throw ContainerWriterError("chunk " + Quoted(m_openTag) + " is longer than a u32 length can say");
    }
    Poke32(*m_chunkStart + kTagSize, static_cast<uint32_t>(length));
    m_chunkStart.reset();
    m_openTag.clear();
}

void ContainerWriter::PutEmptyChunk(std::string_view tag)
{
    BeginChunk(tag);
    EndChunk();
}

void ContainerWriter::PutU8(uint8_t value)
{
    RequireOpenChunk("a field");
    m_bytes.push_back(value);
}

void ContainerWriter::PutU16(uint16_t value)
{
    RequireOpenChunk("a field");
    m_bytes.push_back(static_cast<uint8_t>(value));
    m_bytes.push_back(static_cast<uint8_t>(value >> 8));
}

void ContainerWriter::PutU32(uint32_t value)
{
    RequireOpenChunk("a field");
    // Shifting the value, lowest byte first, gives the same bytes on any host: 0x01020304 is
    // stored as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) m_bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void ContainerWriter::PutI32(int32_t value) { PutU32(static_cast<uint32_t>(value)); }

void ContainerWriter::PutU64(uint64_t value)
{
    RequireOpenChunk("a field");
    for (int shift = 0; shift < 64; shift += 8) m_bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void ContainerWriter::PutI64(int64_t value) { PutU64(static_cast<uint64_t>(value)); }

// Stores the bit pattern rather than a converted number: 1.0f goes out as 0x3F800000.
void ContainerWriter::PutF32(float value) { PutU32(std::bit_cast<uint32_t>(value)); }

void ContainerWriter::PutF64(double value) { PutU64(std::bit_cast<uint64_t>(value)); }

void ContainerWriter::PutBytes(std::span<const uint8_t> bytes)
{
    RequireOpenChunk("a field");
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
}

void ContainerWriter::PutZeros(size_t count)
{
    RequireOpenChunk("a field");
    m_bytes.resize(m_bytes.size() + count, 0);
}

// Aligns the absolute offset in the container, not the offset inside the chunk. At position 22
// with boundary 4 the remainder is 2, so two zeros follow; an aligned position writes nothing.
void ContainerWriter::AlignTo(size_t boundary)
{
    if (boundary == 0) throw ContainerWriterError("alignment boundary must not be 0");
    const size_t remainder = m_bytes.size() % boundary;
    if (remainder != 0) PutZeros(boundary - remainder);
}

size_t ContainerWriter::ReserveU32()
{
    // Taken before the write, since PutU32 moves the position past the field.
    const size_t at = Position();
    PutU32(0);
    return at;
}

void ContainerWriter::PatchU32(size_t at, uint32_t value)
{
    RequireWritable();
    // The second test must precede the subtraction, which would otherwise wrap around for an
    // offset past the end. Offsets below 8 are refused because the FORM tag and size belong to the
    // constructor and Finish. The chunk holding the field may already be closed.
    if (at < kFormHeaderSize || at > m_bytes.size() || m_bytes.size() - at < 4) {
        throw ContainerWriterError("patch at " + Hex(at) + " is outside the written chunks");
    }
    Poke32(at, value);
}

// Does no bounds check: callers pass offsets of four bytes that are already in the buffer.
void ContainerWriter::Poke32(size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i) m_bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

Label ContainerWriter::NewLabel(std::string name)
{
    RequireWritable();
    // An unnamed label is called after its id, so the first label made becomes #0 in error
    // messages.
    if (name.empty()) name.append("#").append(std::to_string(m_labels.size()));
    m_labels.push_back({std::move(name), std::nullopt});
    return Label{static_cast<uint32_t>(m_labels.size() - 1)};
}

const ContainerWriter::LabelInfo& ContainerWriter::LabelFor(Label label) const
{
    // Ids are indices into m_labels, so a default Label with id UINT32_MAX is caught here instead
    // of reading past the vector.
    if (label.id >= m_labels.size()) {
        throw ContainerWriterError("label #" + std::to_string(label.id) + " was not made by this writer (NewLabel makes labels)");
    }
    return m_labels[label.id];
}

std::string ContainerWriter::LabelName(uint32_t id) const { return Quoted(m_labels[id].name); }

void ContainerWriter::DefineLabel(Label label)
{
    RequireOpenChunk("a label");
    const LabelInfo& info = LabelFor(label);
    if (info.position) {
        throw ContainerWriterError("label " + LabelName(label.id) + " defined twice (first at " + Hex(*info.position) +
                                   ", again at " + Hex(Position()) + ")");
    }
    // The label names the next byte to be written, so define it just before putting the record it
    // stands for.
    m_labels[label.id].position = Position();
}

Label ContainerWriter::LabelHere(std::string name)
{
    const Label label = NewLabel(std::move(name));
    DefineLabel(label);
    return label;
}

void ContainerWriter::PutFixup(FixupKind kind, uint32_t target)
{
    // The position must be recorded before the placeholder is written, or the fix-up would point
    // four bytes too far.
    m_fixups.push_back({Position(), kind, target});
    PutU32(0);
}

void ContainerWriter::PutOffsetTo(Label label)
{
    // Called only for its check, so a bad label fails at the field that uses it rather than later
    // in Finish.
    LabelFor(label);
    PutFixup(FixupKind::Absolute, label.id);
}

void ContainerWriter::PutRelativeOffsetTo(Label label)
{
    LabelFor(label);
    PutFixup(FixupKind::Relative, label.id);
}

void ContainerWriter::PutPointerList(std::span<const Label> labels)
{
    if (labels.size() > std::numeric_limits<uint32_t>::max()) {
        throw ContainerWriterError("pointer list of " + std::to_string(labels.size()) + " entries does not fit a u32 count");
    }
    PutU32(static_cast<uint32_t>(labels.size()));
    for (const Label label : labels) PutOffsetTo(label);
}

// Writes the count and the unresolved offsets at once, before the entries exist. The caller must
// define each returned label, as Finish throws for any that stays undefined.
std::vector<Label> ContainerWriter::PutPointerList(size_t count, std::string_view namePrefix)
{
    std::vector<Label> labels;
    labels.reserve(count);
    for (size_t i = 0; i < count; ++i) labels.push_back(NewLabel(std::string(namePrefix) + " " + std::to_string(i)));
    PutPointerList(labels);
    return labels;
}

uint32_t ContainerWriter::InternString(std::string_view text)
{
    RequireWritable();
    const std::string key(text);
    // The lookup comes before the pool check so that a text already placed can still be referenced
    // after STRG is written; only a new one is refused.
    if (auto found = m_textIndex.find(key); found != m_textIndex.end()) return found->second;
    if (m_poolWritten) {
        throw ContainerWriterError("text " + Quoted(text) + " is used after the STRG chunk was written, so it has no place in it");
    }
    const auto index = static_cast<uint32_t>(m_texts.size());
    m_texts.push_back(key);
    m_textIndex.emplace(key, index);
    return index;
}

void ContainerWriter::PutStringRef(std::string_view text)
{
    // Checked before InternString runs, so a reference refused for lack of an open chunk adds no
    // text to the pool.
    RequireOpenChunk("a text reference");
    PutFixup(FixupKind::Text, InternString(text));
}

void ContainerWriter::PutOptionalStringRef(const std::optional<std::string>& text)
{
    // A present but empty text still gets a pool entry and a non-zero offset; only an absent one
    // is written as 0.
    if (text) {
        PutStringRef(*text);
    } else {
        PutNoString();
    }
}

void ContainerWriter::PutNoString() { PutU32(0); }

void ContainerWriter::WriteStringPool()
{
    RequireWritable();
    if (m_poolWritten) throw ContainerWriterError("the STRG chunk was already written");
    BeginChunk("STRG");
    std::vector<Label> entries = PutPointerList(m_texts.size(), "STRG entry");
    m_textOffsets.reserve(m_texts.size());
    for (size_t i = 0; i < m_texts.size(); ++i) {
        const std::string& text = m_texts[i];
        if (text.size() > std::numeric_limits<uint32_t>::max()) {
            throw ContainerWriterError("text " + Quoted(text) + " is longer than a u32 length can say");
        }
        DefineLabel(entries[i]);
        PutU32(static_cast<uint32_t>(text.size()));
        // Table and references point at different bytes. With STRG begun at 8 and a single
        // two-byte text, the count is at 16, the table at 20 and the entry at 24; the table holds
        // 24, while references get 28, past the length. The cast cannot lose bits in a finished
        // container, since Finish refuses one beyond the u32 range.
        m_textOffsets.push_back(static_cast<uint32_t>(Position()));
        PutBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        PutU8(0);
    }
    EndChunk();
    m_poolWritten = true;
}

std::vector<uint8_t> ContainerWriter::Finish()
{
    RequireWritable();
    if (m_chunkStart) throw ContainerWriterError("chunk " + Quoted(m_openTag) + " is still open at Finish");
    // Texts that were only interned count too, while a container that uses none needs no STRG
    // chunk.
    if (!m_texts.empty() && !m_poolWritten) {
        throw ContainerWriterError(std::to_string(m_texts.size()) + " text(s) are referenced (first " + Quoted(m_texts[0]) +
                                   ") but no STRG chunk was written");
    }
    // Comes before the loop because the casts of positions to u32 below depend on it.
    if (m_bytes.size() > std::numeric_limits<uint32_t>::max()) {
        throw ContainerWriterError("the container is larger than u32 offsets can reach");
    }
    for (const Fixup& fixup : m_fixups) {
        if (fixup.kind == FixupKind::Text) {
            // The index is in range: each text is in the pool by now, as InternString accepts no
            // new one after it is written.
            Poke32(fixup.at, m_textOffsets[fixup.target]);
            continue;
        }
        const LabelInfo& label = m_labels[fixup.target];
        if (!label.position) {
            throw ContainerWriterError("label " + LabelName(fixup.target) + " is referenced at " + Hex(fixup.at) +
                                       " but never defined");
        }
        if (fixup.kind == FixupKind::Absolute) {
            Poke32(fixup.at, static_cast<uint32_t>(*label.position));
        } else {
            // Both positions are below 2^32, so the difference fits an i32 only
            // when they are less than 2 GiB apart.
            const int64_t distance = static_cast<int64_t>(*label.position) - static_cast<int64_t>(fixup.at);
            if (distance < std::numeric_limits<int32_t>::min() || distance > std::numeric_limits<int32_t>::max()) {
                throw ContainerWriterError("label " + LabelName(fixup.target) + " is too far from " + Hex(fixup.at) +
                                           " for an i32 distance");
            }
            // The distance counts from the field itself: a label at 40 referenced from 100 gives
            // -60, stored as 0xFFFFFFC4.
            Poke32(fixup.at, static_cast<uint32_t>(static_cast<int32_t>(distance)));
        }
    }
    // The size leaves out the tag and the size field itself, so a 31-byte container stores 23.
    Poke32(4, static_cast<uint32_t>(m_bytes.size() - kFormHeaderSize));
    // Set only after all checks have passed; from here on RequireWritable rejects further writes
    // to the moved-from buffer.
    m_finished = true;
    return std::move(m_bytes);
}

/*
 * Writes a font table with optional slots, then the font records with their glyphs and kerning
 * pairs, and finally one character table shared by the whole chunk. Offsets in the file are
 * resolved later through labels, but the returned offsets are final at once because the writer
 * only appends.
 */
#include "tools/container_writer/font_chunks.h"

#include <limits>

std::array<uint16_t, 256> DefaultFontCharacterTable()
{
    std::array<uint16_t, 256> table{};
    // Codes below 128 map to themselves and the rest to 63: entry 65 holds 65, entry 200 holds 63.
    for (size_t n = 0; n < table.size(); ++n) table[n] = static_cast<uint16_t>(n < 128 ? n : 63);
    return table;
}

std::vector<uint32_t> WriteFontChunk(ContainerWriter& writer, const std::vector<std::optional<FontRecord>>& fonts,
                                     const std::array<uint16_t, 256>& table)
{
    writer.BeginChunk("FONT");
    writer.PutU32(static_cast<uint32_t>(fonts.size()));
    std::vector<Label> labels;
    for (const auto& font : fonts) {
        // An absent font gets a default label, which keeps labels[i] in step with fonts[i] and is
        // never defined or referenced.
        labels.push_back(font ? writer.NewLabel("font " + font->name) : Label{});
        if (font) writer.PutOffsetTo(labels.back()); else writer.PutU32(0);
    }
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < fonts.size(); ++i) {
        if (!fonts[i]) {
            // The result keeps one element per slot, with 0 for an absent font, so callers can
            // index it like the input.
            offsets.push_back(0);
            continue;
        }
        const FontRecord& f = *fonts[i];
        if (f.glyphs.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
            throw ContainerWriterError("font " + f.name + " has too many glyphs");
        }
        writer.DefineLabel(labels[i]);
        offsets.push_back(static_cast<uint32_t>(writer.Position()));
        writer.PutStringRef(f.name);
        writer.PutStringRef(f.family);
        writer.PutI32(f.size);
        writer.PutU32(f.bold ? 1 : 0);
        writer.PutU32(f.italic ? 1 : 0);
        // Packs three fields into one word, from bits 0, 16 and 24 up: first 32, charset 1 and
        // antiAliasByte 3 give 0x03010020.
        writer.PutU32(uint32_t{f.first} | uint32_t{f.charset} << 16 | uint32_t{f.antiAliasByte} << 24);
        writer.PutI32(f.last);
        writer.PutU32(f.pageEntry);
        writer.PutF32(f.xscale);
        writer.PutF32(f.yscale);
        const std::vector<Label> glyphs = writer.PutPointerList(f.glyphs.size(), "glyph of " + f.name);
        for (size_t g = 0; g < f.glyphs.size(); ++g) {
            const FontGlyphRecord& r = f.glyphs[g];
            // The count is stored as a u16, so 65536 pairs would be written as 0 and the pairs
            // misread as what follows.
            if (r.kerning.size() > std::numeric_limits<uint16_t>::max()) {
                throw ContainerWriterError("a glyph of font " + f.name + " has too many kerning pairs");
            }
            writer.DefineLabel(glyphs[g]);
            writer.PutU16(r.character);
            // The cast keeps the two's complement bits, so an offset of -2 is stored as 0xFFFE.
            for (const int16_t field : {r.x, r.y, r.width, r.height, r.shift, r.offset}) writer.PutU16(static_cast<uint16_t>(field));
            writer.PutU16(static_cast<uint16_t>(r.kerning.size()));
            for (const auto& [other, amount] : r.kerning) {
                writer.PutU16(other);
                writer.PutU16(static_cast<uint16_t>(amount));
            }
        }
    }
    // Has no offset of its own: these 512 bytes come right after the last glyph, and are written
    // even when there are no fonts.
    for (const uint16_t c : table) writer.PutU16(c);
    writer.EndChunk();
    return offsets;
}

#pragma once
// The FONT chunk: u32 count, count u32 entry offsets (0: an empty slot),
// the entries, and at the chunk's end a table of 256 u16 characters (the
// character font_add_sprite gives byte value n).
//
// Entry: name, family name (text references), i32 size, u32 bold, u32
// italic, u32 {first character in bits 0-15, character set in 16-23,
// anti-alias level + 1 in 24-31}, i32 last character, u32 offset of the
// texture-page entry, f32 x scale, f32 y scale, u32 glyph count G, G u32
// offsets of the glyph records. Glyph: u16 character, i16 x, y, width,
// height, shift, offset, u16 pair count K, K pairs {u16 character, i16
// amount}.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/container_writer/container_writer.h"

struct FontGlyphRecord {
    uint16_t character = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    int16_t shift = 0;
    int16_t offset = 0;
    std::vector<std::pair<uint16_t, int16_t>> kerning;
};

struct FontRecord {
    std::string name;
    std::string family = "Arial";
    int32_t size = 12;
    bool bold = false;
    bool italic = false;
    uint16_t first = 32;
    uint8_t charset = 1;
    uint8_t antiAliasByte = 3;  // level + 1; 0: not stored
    int32_t last = 127;
    uint32_t pageEntry = 0;  // absolute offset of the TPAG entry (0: none)
    float xscale = 1.0f;
    float yscale = 1.0f;
    // Written in this order (the chunk keeps them sorted by character).
    std::vector<FontGlyphRecord> glyphs;
};

// n for 0 to 127, 63 ('?') for 128 to 255.
std::array<uint16_t, 256> DefaultFontCharacterTable();

// Returns each present entry's absolute offset (0 for the empty slots).
std::vector<uint32_t> WriteFontChunk(ContainerWriter& writer, const std::vector<std::optional<FontRecord>>& fonts,
                                     const std::array<uint16_t, 256>& table = DefaultFontCharacterTable());

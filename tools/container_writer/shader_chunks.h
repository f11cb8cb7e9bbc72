#pragma once
// The SHDR chunk: u32 count, count u32 entry offsets (0: an empty slot).
//
// Entry: name, kind word (bit 31: an extended entry), eight source texts
// (1/2 GLSL ES vertex and fragment, 3/4 GLSL, 5/6 HLSL, 7/8 unused; string
// offsets, 0 for none), attribute count and names. An extended entry adds a
// version word; from version 1 four (offset, length) pairs of precompiled
// binaries follow, from version 2 two more pairs. The binaries are written
// as zero pairs.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/container_writer/container_writer.h"

struct ShaderRecord {
    std::string name;
    uint32_t kind = 1;
    bool extended = true;
    uint32_t version = 2;
    std::array<std::string, 8> texts;  // empty: written as 0
    std::vector<std::string> attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
};

// Returns each present entry's absolute offset (0 for the empty slots).
std::vector<uint32_t> WriteShdrChunk(ContainerWriter& writer, const std::vector<std::optional<ShaderRecord>>& shaders);

#pragma once
// The path chunk (PATH).
//
// u32 count and count u32 entry offsets (0: an empty slot). Entry: name, u32
// kind (1 smooth, else straight), u32 closed, u32 precision, u32 point count
// P, then P points of three f32 each: x, y, speed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/container_writer/container_writer.h"

struct PathPointRecord {
    float x = 0.0f;
    float y = 0.0f;
    float speed = 100.0f;
};

struct PathRecord {
    std::string name;
    uint32_t kind = 0;
    bool closed = true;
    uint32_t precision = 4;
    std::vector<PathPointRecord> points;
};

// Empty optionals are written as offset 0 (an empty slot).
void WritePathChunk(ContainerWriter& writer, const std::vector<std::optional<PathRecord>>& paths);

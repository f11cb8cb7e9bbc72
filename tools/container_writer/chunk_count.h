#pragma once
// The u32 count a chunk writes before its entries, refused when the entries
// do not fit in one.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

#include "tools/container_writer/container_writer.h"

inline uint32_t ChunkCountOf(size_t size, const char* what)
{
    if (size > std::numeric_limits<uint32_t>::max()) {
        throw ContainerWriterError(std::string(what) + " has too many entries for a u32 count");
    }
    return static_cast<uint32_t>(size);
}

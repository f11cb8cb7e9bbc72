#pragma once
// A stable 32-bit hash of an asset's name (FNV-1a), so each placeholder's
// art and sound vary by name yet come out the same on every run.

#include <cstdint>
#include <string>

inline uint32_t NameHash(const std::string& name)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return hash;
}

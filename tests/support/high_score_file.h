#pragma once
// High-score table files laid out by hand, for the tests of the table and of
// the registration that reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner/core/high_score.h"

namespace HighScoreFile {

using Bytes = std::vector<uint8_t>;

inline void PutU32(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// One stored entry, laid out by hand: length, name, 0xF0 padding, score.
inline void PutEntry(Bytes& out, const std::string& name, int32_t score)
{
    PutU32(out, static_cast<uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), (4 - name.size() % 4) % 4, 0xF0);
    PutU32(out, static_cast<uint32_t>(score));
}

// "HISC", the length (patched unless given) and the entries.
inline Bytes File(const std::vector<std::pair<std::string, int32_t>>& entries, std::optional<uint32_t> claimed = {})
{
    Bytes out = {'H', 'I', 'S', 'C'};
    PutU32(out, 0);
    for (const auto& [name, score] : entries) PutEntry(out, name, score);
    const uint32_t length = claimed.value_or(static_cast<uint32_t>(out.size()));
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    return out;
}

inline std::string NameAt(int place)
{
    const char* name = HighScore_GetName(place);
    return name != nullptr ? name : "(no name)";
}

}  // namespace HighScoreFile

#pragma once
// The debug-information file (".zbdebug") that may sit beside a game file: a
// FORM of its own whose chunks are indexed by code index.
//
//   DBGI: u32 count, count u32 file offsets (0: none) of
//         {u32 pair count, pairs of i32 code offset and i32 source position}
//   SCPT: u32 count, count u32 file offsets (0: none) of the bytes of a text,
//         its u32 length just before them and a 0 byte just after
//
// A source position is the character index in the code's source text of the
// statement that starts at that code offset.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct DebugCodeRecord {
    std::vector<std::pair<int32_t, int32_t>> pairs;  // {code offset, source position}, sorted by offset
    std::optional<std::string> source;
};

// The whole file, one record per code index.
std::vector<uint8_t> BuildDebugFile(const std::vector<DebugCodeRecord>& codes);

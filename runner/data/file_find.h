#pragma once
// Listing files by pattern (file_find_first) and their attribute bits
// (file_attributes). The bits are those scripts test: read-only 1, hidden 2
// (a name starting with '.'), system 4 (never set here), directory 16 and
// archive 32 (every plain file).

#include <cstdint>
#include <string>
#include <vector>

inline constexpr int32_t FA_READONLY = 1;
inline constexpr int32_t FA_HIDDEN = 2;
inline constexpr int32_t FA_DIRECTORY = 16;
inline constexpr int32_t FA_ARCHIVE = 32;

struct FileFindList {
    int32_t current = 0;
    std::vector<std::string> names;

    void Clear();
    // Nothing for "." and "..", or for a name already listed.
    void Add(const std::string& name);
};

// Lists the bare names matching the save-area pattern, then the bundle
// pattern (either may be empty). Only the last path component may hold the
// wildcards '*' and '?'; "*.*" matches every name. A folder is taken only
// when the mask has bit 16; another entry when the mask has no bit besides
// 16, or when its bits share one with the mask.
void File_FindAll(FileFindList& list, const std::string& savePattern, const std::string& bundlePattern, double mask);
// The attribute bits of the path, masked with 0x37; 0 when nothing is there.
int32_t File_GetAttributes(const std::string& path);

// Listing a folder by pattern, in the save area and the bundle.

#include "runner/data/file_find.h"

#include <fnmatch.h>

#include <algorithm>
#include <cmath>

#include "runner/core/files.h"

namespace {

// Lists the entries of a folder that match a pattern and works out attribute bits. File_FindAll
// runs Search on the save area and then the bundle, both adding to one list; AttributesOf serves
// the mask test there and the single-path query.
int32_t AttributesOf(const FileInfo& info, const std::string& name)
{
    int32_t bits = info.directory ? FA_DIRECTORY : FA_ARCHIVE;
    if (!name.empty() && name[0] == '.') bits |= FA_HIDDEN;
    if (!info.writable) bits |= FA_READONLY;
    return bits & 0x37;
}

void Search(FileFindList& list, const std::string& pattern, int32_t mask)
{
    if (pattern.empty()) return;
    const size_t slash = pattern.rfind('/');
    // The folder keeps its slash: "/s/lv*.dat" splits into "/s/" and "lv*.dat".
    const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    std::string match = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    // To fnmatch "*.*" would demand a dot in the name.
    if (match == "*.*") match = "*";
    if (match.empty()) return;
    std::vector<std::pair<std::string, FileInfo>> entries;
    if (!File_ListFolder(folder.c_str(), entries)) return;
    std::vector<std::string> found;
    for (const auto& [name, info] : entries) {
        if (::fnmatch(match.c_str(), name.c_str(), 0) != 0) continue;
        const int32_t bits = AttributesOf(info, name);
        // Mask 0 takes plain files but no folders; mask 2 takes only hidden files.
        const bool accepted = (bits & FA_DIRECTORY) != 0 ? (mask & FA_DIRECTORY) != 0
                                                          : (mask & ~FA_DIRECTORY) == 0 || (bits & mask) != 0;
        if (accepted) found.push_back(name);
    }
    // The folder's own order is not stable between machines.
    std::sort(found.begin(), found.end());
    for (const std::string& name : found) list.Add(name);
}

}  // namespace

void FileFindList::Clear()
{
    names.clear();
    current = 0;
}

void FileFindList::Add(const std::string& name)
{
    if (name == "." || name == "..") return;
    // A name in both places is listed once, where the save area put it.
    if (std::find(names.begin(), names.end(), name) != names.end()) return;
    names.push_back(name);
}

void File_FindAll(FileFindList& list, const std::string& savePattern, const std::string& bundlePattern, double mask)
{
    // Casting a NaN or too large a double is undefined, so such masks become 0.
    const int32_t bits = std::isfinite(mask) && std::fabs(mask) < 2147483648.0 ? static_cast<int32_t>(mask) : 0;
    Search(list, savePattern, bits);
    Search(list, bundlePattern, bits);
}

int32_t File_GetAttributes(const std::string& path)
{
    if (path.empty()) return 0;
    const std::optional<FileInfo> info = File_GetInfo(path.c_str());
    // Without this "a/b/" would leave an empty last name instead of "b".
    std::string name = path;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    return info ? AttributesOf(*info, name.substr(name.rfind('/') + 1)) : 0;
}

// Listing a folder by pattern, in the save area and the bundle.

#include "runner/data/file_find.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

int32_t AttributesOf(const fs::path& path, const std::string& name)
{
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return 0;
    int32_t bits = S_ISDIR(info.st_mode) ? FA_DIRECTORY : FA_ARCHIVE;
    if (!name.empty() && name[0] == '.') bits |= FA_HIDDEN;
    if (::access(path.c_str(), W_OK) != 0) bits |= FA_READONLY;
    return bits & 0x37;
}

void Search(FileFindList& list, const std::string& pattern, int32_t mask)
{
    if (pattern.empty()) return;
    const size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    std::string match = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    if (match == "*.*") match = "*";
    if (match.empty()) return;
    std::error_code error;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    if (error) return;
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (::fnmatch(match.c_str(), name.c_str(), 0) != 0) continue;
        const int32_t bits = AttributesOf(entry.path(), name);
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
    if (std::find(names.begin(), names.end(), name) != names.end()) return;
    names.push_back(name);
}

void File_FindAll(FileFindList& list, const std::string& savePattern, const std::string& bundlePattern, double mask)
{
    const int32_t bits = std::isfinite(mask) && std::fabs(mask) < 2147483648.0 ? static_cast<int32_t>(mask) : 0;
    Search(list, savePattern, bits);
    Search(list, bundlePattern, bits);
}

int32_t File_GetAttributes(const std::string& path)
{
    if (path.empty()) return 0;
    const fs::path p(path);
    return AttributesOf(p, p.filename().string());
}

#include <dlfcn.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/object/run_commands.h"

// Unpacking a zip archive into the save area. The archive is untrusted: its
// entry names decide where files go and its directory claims sizes that
// decide what is allocated, so a name that could leave the destination folder
// is never written and sizes are checked against the limits before anything
// is read. Writes go through the save area's own resolver, which keeps them
// inside it whatever the folder says.

namespace {

constexpr size_t kNameCapacity = 1024;

// Whether an entry name stays below the folder it is unpacked into.
bool IsSafeEntryName(std::string_view name)
{
    if (name.empty() || name.front() == '/') return false;
    if (name.find('\\') != std::string_view::npos) return false;
    // A drive ("C:...") is absolute on the platform the archives come from.
    if (name.size() >= 2 && name[1] == ':') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return false;
        start = end + 1;
    }
    return true;
}

// libzip is opened on the first unpacking rather than linked: with the
// crypto library it brings it was a large share of the dynamic loader's work
// in every run, and few games unzip. The handle is never closed.
struct Zip {
#define ZB_ZIP_FUNCTIONS(X)                                                                                            \
    X(open) X(discard) X(fopen_index) X(fread) X(fclose) X(get_num_entries) X(stat_init) X(stat_index)
#define ZB_ZIP_ENTRY(name) decltype(&zip_##name) name = nullptr;
    ZB_ZIP_FUNCTIONS(ZB_ZIP_ENTRY)
#undef ZB_ZIP_ENTRY
    std::string error;  // empty once loaded
};

const Zip& LoadZip()
{
    static const Zip zip = [] {
        Zip loaded;
        void* library = dlopen("libzip.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            const char* reason = dlerror();
            loaded.error = reason != nullptr ? reason : "libzip.so.4 not found";
            return loaded;
        }
#define ZB_ZIP_LOAD(name)                                                                                              \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(dlsym(library, "zip_" #name));                              \
    if (loaded.name == nullptr) loaded.error = "libzip lacks zip_" #name;
        ZB_ZIP_FUNCTIONS(ZB_ZIP_LOAD)
#undef ZB_ZIP_LOAD
        return loaded;
    }();
    return zip;
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { LoadZip().discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { LoadZip().fclose(file); }
};

// The whole entry; a short read is reported and the rest stays zero.
bool ReadEntry(zip_t* archive, zip_uint64_t index, std::vector<uint8_t>& bytes)
{
    const Zip& zip = LoadZip();
    std::unique_ptr<zip_file_t, EntryCloser> file(zip.fopen_index(archive, index, 0));
    if (file == nullptr) return false;
    size_t total = 0;
    while (total < bytes.size()) {
        const zip_int64_t got = zip.fread(file.get(), bytes.data() + total, bytes.size() - total);
        if (got <= 0) break;
        total += static_cast<size_t>(got);
        if (total < bytes.size()) DebugConsole->Output("read underflow detected\n");
    }
    return true;
}

}  // namespace

UnzipLimits& Command_UnzipLimits()
{
    static UnzipLimits limits;
    return limits;
}

int32_t Command_Unzip(const char* zipPath, const char* folder)
{
    const char* path = zipPath != nullptr ? zipPath : "";
    const Zip& zip = LoadZip();
    if (!zip.error.empty()) {
        DebugConsole->Output("Unable to open %s for decompression: %s\n", path, zip.error.c_str());
        return 0;
    }
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip.open(path, ZIP_RDONLY, &error));
    if (archive == nullptr) {
        DebugConsole->Output("Unable to open %s for decompression\n", path);
        return 0;
    }
    const UnzipLimits limits = Command_UnzipLimits();
    const zip_int64_t count = zip.get_num_entries(archive.get(), 0);
    uint64_t written = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip.stat_init(&stat);
        if (zip.stat_index(archive.get(), index, 0, &stat) != 0) continue;
        if ((stat.valid & ZIP_STAT_SIZE) == 0 || stat.size == 0) continue;
        const char* name = (stat.valid & ZIP_STAT_NAME) != 0 && stat.name != nullptr ? stat.name : "";
        if (!IsSafeEntryName(name)) {
            DebugConsole->Output("UNZIP: Refusing entry \"%s\": its name leaves the destination folder\n", name);
            continue;
        }
        if (stat.size > limits.entryBytes) {
            DebugConsole->Output("UNZIP: Refusing entry \"%s\" of %llu bytes: more than one entry may unpack\n", name,
                                 static_cast<unsigned long long>(stat.size));
            continue;
        }
        if (stat.size > limits.totalBytes - written) {
            DebugConsole->Output("UNZIP: Stopping at entry \"%s\": the archive unpacks to more than allowed\n", name);
            break;
        }
        char target[kNameCapacity];
        const int length = std::snprintf(target, sizeof target, "%s/%s", folder != nullptr ? folder : "", name);
        if (length < 0 || static_cast<size_t>(length) >= sizeof target) {
            DebugConsole->Output("UNZIP: Refusing entry \"%s\": its path is too long\n", name);
            continue;
        }
        std::vector<uint8_t> bytes(static_cast<size_t>(stat.size));
        if (!ReadEntry(archive.get(), index, bytes) || !LoadSave_WriteFile(target, bytes.data(), bytes.size())) {
            DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
            continue;
        }
        written += stat.size;
    }
    if (count < 0) return 0;
    return count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
}

#undef ZB_ZIP_FUNCTIONS

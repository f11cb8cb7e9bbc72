// Files, paths and the save area.
//
// Path rules work on std::filesystem paths made absolute and lexically
// normalised; "inside a folder" means the folder's components are a leading run
// of the path's components. The part of a path below a folder is therefore made
// of plain components only (normalisation has folded every "..") and appending
// it to another folder stays inside that folder. The cached folders, the save
// name and the outside-path lists sit behind one mutex because asynchronous
// loads and saves resolve names from worker threads.
//
// Names compare as text, but the disk may hold symbolic links, so every file
// service takes a path already resolved and opens it beneath the root it lies
// in (the save area or the bundle, the innermost when one holds the other),
// never following a link below that root: a planted "save/link -> /etc" or
// "save/f -> ~/.bashrc" answers as a missing file. The roots' own paths are
// the user's and follow links. A path inside neither root is one the player
// chose or one of the runner's own and is used as given.
#include "runner/core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/beneath.h"
#include "platform/paths.h"
#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/core/message_pump.h"
#include "runner/core/text_utils.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct ListedPath {
    fs::path path;
    bool prefix;
};

struct FileState {
    std::mutex lock;
    std::string gameFile;
    std::string saveName;
    std::optional<std::string> bundleFolder;
    std::optional<std::string> saveFolder;
    std::optional<std::string> tempFolder;
    std::vector<ListedPath> reading;  // newest first
    std::vector<ListedPath> writing;
    // Messages about the folders, written once the lock is released: writing
    // a log line opens the log through these same services.
    std::vector<std::pair<tagIConsole*, std::string>> notes;
};

FileState& State()
{
    static FileState state;
    return state;
}

// Called with the state's lock held.
void Note(FileState& state, tagIConsole* console, std::string text)
{
    state.notes.emplace_back(console, std::move(text));
}

class Locked {
public:
    explicit Locked(FileState& state) : m_state(state), m_guard(state.lock) {}
    ~Locked()
    {
        std::vector<std::pair<tagIConsole*, std::string>> notes;
        notes.swap(m_state.notes);
        m_guard.unlock();
        for (const auto& [console, text] : notes) console->Output("%s", text.c_str());
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    FileState& m_state;
    std::unique_lock<std::mutex> m_guard;
};

std::string ForwardSlashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string CurrentDirectory()
{
    std::error_code error;
    fs::path cwd = fs::current_path(error);
    return error ? std::string() : cwd.string();
}

// Absolute and normalised; "" for an empty name or when the working folder is unknown.
fs::path FullPath(const std::string& name)
{
    if (name.empty()) return {};
    fs::path path(name);
    if (path.is_relative()) {
        std::string cwd = CurrentDirectory();
        if (cwd.empty()) return {};
        path = fs::path(cwd) / path;
    }
    return path.lexically_normal();
}

// Components of a normalised path, without the empty one a trailing '/' leaves.
std::vector<fs::path> Components(const fs::path& path)
{
    std::vector<fs::path> parts;
    for (const fs::path& part : path) {
        if (!part.empty()) parts.push_back(part);
    }
    return parts;
}

// When path lies inside folder (or is the folder), the part below it; else nothing.
std::optional<fs::path> Below(const fs::path& path, const fs::path& folder)
{
    if (folder.empty()) return std::nullopt;
    std::vector<fs::path> inner = Components(path);
    std::vector<fs::path> outer = Components(folder);
    if (outer.size() > inner.size()) return std::nullopt;
    if (!std::equal(outer.begin(), outer.end(), inner.begin())) return std::nullopt;
    fs::path rest;
    for (size_t i = outer.size(); i < inner.size(); ++i) rest /= inner[i];
    return rest;
}

std::string Join(const std::string& folder, const fs::path& rest)
{
    return folder + rest.string();
}

std::string BundleFolderLocked(FileState& state)
{
    if (!state.bundleFolder) {
        std::string folder;
        if (!state.gameFile.empty()) {
            fs::path game = FullPath(ForwardSlashes(state.gameFile));
            if (!game.empty() && game.has_parent_path()) {
                folder = game.parent_path().string();
                if (folder.empty() || folder.back() != '/') folder += '/';
            }
        }
        state.bundleFolder = folder;
    }
    return *state.bundleFolder;
}

bool UsableSaveName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos;
}

std::string SaveFolderLocked(FileState& state)
{
    if (state.saveFolder && !state.saveFolder->empty()) return *state.saveFolder;
    if (!UsableSaveName(state.saveName)) return {};
    std::string data = Platform_UserDataFolder();
    if (data.empty()) return {};
    std::string folder = data;
    if (folder.back() != '/') folder += '/';
    folder += state.saveName + "/";
    Note(state, StartupConsole, "SavePrePend = " + folder + "\n");
    state.saveFolder = folder;
    return folder;
}

std::vector<ListedPath>& ListOf(FileState& state, LoadSaveList list)
{
    return list == LoadSaveList::Reading ? state.reading : state.writing;
}

bool IsListedLocked(FileState& state, LoadSaveList list, const fs::path& full, bool prefixOnly)
{
    for (const ListedPath& entry : ListOf(state, list)) {
        if (entry.prefix) {
            if (Below(full, entry.path)) return true;
        } else if (!prefixOnly && Components(full) == Components(entry.path)) {
            return true;
        }
    }
    return false;
}

bool IsListed(LoadSaveList list, const char* path, bool prefixOnly)
{
    if (path == nullptr) return false;
    fs::path full = FullPath(ForwardSlashes(path));
    if (full.empty()) return false;
    FileState& state = State();
    Locked guard(state);
    return IsListedLocked(state, list, full, prefixOnly);
}

// Case-insensitive (ASCII) match of each component of rest below folder, for a
// bundle name whose exact spelling is missing. Several candidates: the first in
// byte order, so the answer does not depend on the directory's listing order.
std::optional<std::string> FindIgnoringCase(const std::string& folder, const fs::path& rest)
{
    auto lower = [](std::string text) {
        for (char& c : text) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return text;
    };
    fs::path found(folder);
    for (const fs::path& part : rest) {
        if (part.empty()) continue;
        fs::path exact = found / part;
        std::error_code error;
        if (fs::exists(fs::symlink_status(exact, error))) {
            found = exact;
            continue;
        }
        std::string want = lower(part.string());
        std::optional<std::string> best;
        fs::directory_iterator it(found, error);
        if (error) return std::nullopt;
        for (const fs::directory_entry& entry : it) {
            std::string name = entry.path().filename().string();
            if (lower(name) == want && (!best || name < *best)) best = name;
        }
        if (!best) return std::nullopt;
        found /= *best;
    }
    return found.string();
}

std::string ResolveBundle(const char* name)
{
    if (name == nullptr) return {};
    fs::path full = FullPath(ForwardSlashes(name));
    if (full.empty()) return {};
    FileState& state = State();
    std::string bundle;
    std::optional<fs::path> rest;
    {
        Locked guard(state);
        bundle = BundleFolderLocked(state);
        if (!bundle.empty()) {
            rest = Below(full, bundle);
            if (!rest) rest = Below(full, CurrentDirectory());
        }
        if (!rest) {
            if (IsListedLocked(state, LoadSaveList::Reading, full, false)) return full.string();
            return {};
        }
    }
    std::string resolved = Join(bundle, *rest);
    std::error_code error;
    if (!rest->empty() && !fs::exists(fs::symlink_status(resolved, error))) {
        if (std::optional<std::string> other = FindIgnoringCase(bundle, *rest)) return *other;
    }
    return resolved;
}

// quiet: only asking where the name would be (whether a file exists there),
// so a refusal is not news for the console.
std::string ResolveSave(const char* name, bool quiet = false)
{
    if (name == nullptr) return {};
    fs::path full = FullPath(ForwardSlashes(name));
    if (full.empty()) return {};
    FileState& state = State();
    Locked guard(state);
    std::string save = SaveFolderLocked(state);
    if (save.empty()) {
        if (!quiet) Note(state, DebugConsole, "Error! not allowing save with filename '" + full.string() + "'\n");
        return {};
    }
    // A path already inside the save area is checked first so that resolving
    // a resolved path gives it back unchanged, even when the save area lies
    // below the working folder.
    if (std::optional<fs::path> rest = Below(full, save)) return Join(save, *rest);
    std::optional<fs::path> rest = Below(full, CurrentDirectory());
    if (!rest) rest = Below(full, BundleFolderLocked(state));
    if (rest) {
        std::string resolved = Join(save, *rest);
        if (IsListedLocked(state, LoadSaveList::Writing, full, false)) {
            Note(state, DebugConsole, "Warning! Save location - redirected to: '" + resolved + "'\n");
        }
        return resolved;
    }
    if (IsListedLocked(state, LoadSaveList::Writing, full, false)) return full.string();
    if (!quiet) Note(state, DebugConsole, "Error! not allowing save with filename '" + full.string() + "'\n");
    return {};
}

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd()
    {
        if (m_fd >= 0) close(m_fd);
    }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// A resolved path split at the root it must stay beneath; for a path in no
// root, the path as given (root is then unset).
struct Placed {
    std::string rootFolder;  // "" for a path in no root
    std::string below;       // the part under the root ("" for the root itself)
    std::string path;        // as given, for a path in no root
};

std::optional<Placed> Place(const char* path)
{
    if (path == nullptr || path[0] == '\0') return std::nullopt;
    const std::string given = ForwardSlashes(path);
    fs::path full = FullPath(given);
    if (full.empty()) return std::nullopt;
    std::string roots[2];
    {
        FileState& state = State();
        Locked guard(state);
        roots[0] = SaveFolderLocked(state);
        roots[1] = BundleFolderLocked(state);
    }
    Placed placed;
    size_t depth = 0;
    for (const std::string& root : roots) {
        std::optional<fs::path> rest = Below(full, root);
        const size_t rootDepth = Components(root).size();
        if (rest && (placed.rootFolder.empty() || rootDepth > depth)) {
            placed.rootFolder = root;
            placed.below = rest->string();
            depth = rootDepth;
        }
    }
    if (placed.rootFolder.empty()) placed.path = given;
    return placed;
}

bool IsFolderPlain(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Every missing folder of path, links followed: for the roots and for paths in no root.
bool MakeFoldersPlain(std::string text)
{
    if (text.size() >= 2 && text.back() == '/') text.pop_back();
    if (text == "/" || IsFolderPlain(text)) return true;
    const size_t cut = text.find_last_of('/');
    if (cut == std::string::npos) return false;  // a bare name has no parent to build on
    const std::string parent = cut == 0 ? std::string("/") : text.substr(0, cut);
    if (parent != text && !MakeFoldersPlain(parent)) return false;
    // Another thread or process may have made it meanwhile.
    return mkdir(text.c_str(), 0777) == 0 || (errno == EEXIST && IsFolderPlain(text));
}

// Opens a root folder; with create, a missing one is made as the user's path says.
UniqueFd OpenRoot(const std::string& folder, bool create)
{
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create && MakeFoldersPlain(folder))
        fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return UniqueFd(fd);
}

UniqueFd OpenPlaced(const char* path, int flags, mode_t mode = 0)
{
    std::optional<Placed> placed = Place(path);
    if (!placed) return UniqueFd();
    if (placed->rootFolder.empty()) return UniqueFd(open(placed->path.c_str(), flags | O_CLOEXEC, mode));
    UniqueFd root = OpenRoot(placed->rootFolder, false);
    if (root.Get() < 0) return UniqueFd();
    return UniqueFd(Beneath_Open(root.Get(), placed->below, flags, mode));
}

// The folder holding path's last component, open, and that component. With
// create, missing folders (the root included) are made.
UniqueFd OpenParentPlaced(const char* path, std::string& leaf, bool create)
{
    std::optional<Placed> placed = Place(path);
    if (!placed) return UniqueFd();
    if (!placed->rootFolder.empty()) {
        UniqueFd root = OpenRoot(placed->rootFolder, create);
        if (root.Get() < 0) return UniqueFd();
        return UniqueFd(Beneath_OpenParent(root.Get(), placed->below, leaf, create));
    }
    std::string text = placed->path;
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const size_t slash = text.rfind('/');
    leaf = slash == std::string::npos ? text : text.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == ".." || text == "/") return UniqueFd();
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
    if (create && !MakeFoldersPlain(folder)) return UniqueFd();
    return UniqueFd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// What is at leaf in folder, links not followed.
bool StatAt(int folder, const std::string& leaf, struct stat& info)
{
    return fstatat(folder, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool StatPlaced(const char* path, struct stat& info)
{
    std::optional<Placed> placed = Place(path);
    if (placed && placed->rootFolder.empty()) return stat(placed->path.c_str(), &info) == 0;
    UniqueFd fd = OpenPlaced(path, O_PATH);
    return fd.Get() >= 0 && fstat(fd.Get(), &info) == 0;
}

// Temporaries of the atomic write are named ".zbtmp.<pid>.<n>": short, so a
// target whose name fits the 255-byte name limit never has a temporary that
// does not, and naming their writer, so that start-up removes only those whose
// writer is gone.
constexpr const char* kTemporaryPrefix = ".zbtmp.";
std::atomic<unsigned> g_temporaryCounter{0};

std::string TemporaryName(pid_t pid, unsigned counter)
{
    return kTemporaryPrefix + std::to_string(pid) + "." + std::to_string(counter);
}

std::optional<pid_t> TemporaryWriter(const std::string& name)
{
    const size_t prefix = std::strlen(kTemporaryPrefix);
    if (name.compare(0, prefix, kTemporaryPrefix) != 0) return std::nullopt;
    const size_t dot = name.find('.', prefix);
    auto digits = [&](size_t from, size_t to) {
        return to > from && to - from <= 10 &&
               std::all_of(name.begin() + static_cast<long>(from), name.begin() + static_cast<long>(to),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dot == std::string::npos || !digits(prefix, dot) || !digits(dot + 1, name.size())) return std::nullopt;
    const long long pid = std::stoll(name.substr(prefix, dot - prefix));
    if (pid <= 0 || pid > INT32_MAX) return std::nullopt;
    return static_cast<pid_t>(pid);
}

bool WriteAll(int fd, const void* bytes, size_t n)
{
    const auto* at = static_cast<const uint8_t*>(bytes);
    while (n > 0) {
        const ssize_t wrote = write(fd, at, n);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        at += wrote;
        n -= static_cast<size_t>(wrote);
    }
    return true;
}

bool CopyOut(char* dest, size_t capacity, const std::string& path)
{
    if (dest == nullptr || capacity == 0) return false;
    if (path.empty() || path.size() > LOADSAVE_MAX_PATH || path.size() >= capacity) {
        dest[0] = '\0';
        return false;
    }
    std::memcpy(dest, path.c_str(), path.size() + 1);
    return true;
}

// Position of the last '\' or '/', or npos.
size_t LastSeparator(const std::string& path)
{
    return path.find_last_of("\\/");
}

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

// Deletes the folder leaf in folder and all it holds. Links met are removed,
// never followed, and each folder is opened with O_NOFOLLOW, so a folder
// swapped for a link meanwhile stops the walk instead of leading out.
bool DeleteTreeAt(int folder, const std::string& leaf)
{
    const int fd = openat(folder, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    bool ok = true;
    while (ok) {
        errno = 0;
        dirent* entry = readdir(dir);
        if (entry == nullptr) {
            ok = errno == 0;
            break;
        }
        const std::string child = entry->d_name;
        if (child == "." || child == "..") continue;
        struct stat info;
        if (!StatAt(fd, child, info)) ok = false;
        else if (S_ISDIR(info.st_mode)) ok = DeleteTreeAt(fd, child);
        else ok = unlinkat(fd, child.c_str(), 0) == 0;
    }
    closedir(dir);
    return ok && unlinkat(folder, leaf.c_str(), AT_REMOVEDIR) == 0;
}

bool ReadAll(int fd, void* bytes, size_t n)
{
    auto* at = static_cast<uint8_t*>(bytes);
    while (n > 0) {
        const ssize_t got = read(fd, at, n);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

FileInfo InfoAt(int folder, const std::string& leaf, const struct stat& info)
{
    FileInfo answer;
    answer.directory = S_ISDIR(info.st_mode);
    answer.writable = faccessat(folder, leaf.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) == 0;
    return answer;
}

// Starts argv[0] (searched on PATH when it has no '/') in folder; -1 when it cannot start.
pid_t Spawn(const std::vector<std::string>& args, const char* folder)
{
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    if (folder != nullptr && folder[0] != '\0' && posix_spawn_file_actions_addchdir_np(&actions, folder) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    pid_t pid = -1;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

// A child nobody waits for is reaped in the background so it leaves no zombie.
void ReapLater(pid_t pid)
{
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

bool IsExecutableFile(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, X_OK) == 0;
}

// A program named with a folder part is taken against our working folder, not
// against the folder the child starts in; a bare name is searched on PATH.
std::string AbsoluteProgram(const char* program)
{
    std::string text = program;
    if (text.find('/') == std::string::npos || text[0] == '/') return text;
    std::error_code error;
    fs::path absolute = fs::absolute(text, error);
    return error ? text : absolute.lexically_normal().string();
}

}  // namespace

// ---- Folders -------------------------------------------------------------

void LoadSave_SetGameFile(const char* gameFile)
{
    FileState& state = State();
    Locked guard(state);
    state.gameFile = gameFile != nullptr ? gameFile : "";
    state.bundleFolder.reset();
}

void LoadSave_SetSaveName(const char* saveName)
{
    FileState& state = State();
    Locked guard(state);
    state.saveName = saveName != nullptr ? saveName : "";
    state.saveFolder.reset();
}

void LoadSave_ResetFolders()
{
    FileState& state = State();
    Locked guard(state);
    state.gameFile.clear();
    state.saveName.clear();
    state.bundleFolder.reset();
    state.saveFolder.reset();
    state.tempFolder.reset();
}

std::string GetBundlePrePend()
{
    FileState& state = State();
    Locked guard(state);
    return BundleFolderLocked(state);
}

std::string GetSavePrePend()
{
    FileState& state = State();
    Locked guard(state);
    return SaveFolderLocked(state);
}

// ---- Resolvers -----------------------------------------------------------

bool LoadSave_BundleFileName(char* dest, size_t capacity, const char* name)
{
    return CopyOut(dest, capacity, ResolveBundle(name));
}

bool LoadSave_SaveFileName(char* dest, size_t capacity, const char* name)
{
    return CopyOut(dest, capacity, ResolveSave(name));
}

std::string LoadSave_BundleFileName(const char* name)
{
    std::string path = ResolveBundle(name);
    return path.size() <= LOADSAVE_MAX_PATH ? path : std::string();
}

std::string LoadSave_SaveFileName(const char* name)
{
    std::string path = ResolveSave(name);
    return path.size() <= LOADSAVE_MAX_PATH ? path : std::string();
}

// ---- Outside paths -------------------------------------------------------

void LoadSave_AddListedPath(LoadSaveList list, const char* path, bool prefix)
{
    if (path == nullptr) return;
    fs::path full = FullPath(ForwardSlashes(path));
    if (full.empty()) return;
    FileState& state = State();
    Locked guard(state);
    std::vector<ListedPath>& entries = ListOf(state, list);
    entries.insert(entries.begin(), ListedPath{full, prefix});
}

bool LoadSave_IsListedPath(LoadSaveList list, const char* path)
{
    return IsListed(list, path, false);
}

bool LoadSave_IsListedPrefix(LoadSaveList list, const char* path)
{
    return IsListed(list, path, true);
}

void LoadSave_ClearListedPaths()
{
    FileState& state = State();
    Locked guard(state);
    state.reading.clear();
    state.writing.clear();
}

// ---- Whole files ---------------------------------------------------------

void* LoadSave_ReadWholeFile(const char* path, size_t* size)
{
    if (size != nullptr) *size = 0;
    // Non-blocking: opening a pipe planted under the name must not hang the game.
    UniqueFd fd = OpenPlaced(path, O_RDONLY | O_NONBLOCK);
    if (fd.Get() < 0) return nullptr;
    // A folder opens for reading on this system; only plain files count.
    struct stat info;
    if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return nullptr;
    static_assert(sizeof(off_t) == 8);
    const size_t length = static_cast<size_t>(info.st_size);
    // Not cleared: the read fills every byte or the block is dropped.
    void* block = MemoryManager_Alloc(length == 0 ? 1 : length, __FILE__, __LINE__, length == 0);
    if (block == nullptr) return nullptr;
    // A short read (the file shrank, or an I/O error) is a failure, not a
    // block with a zero-filled tail.
    if (!ReadAll(fd.Get(), block, length)) {
        MemoryManager_Free(block);
        return nullptr;
    }
    if (size != nullptr) *size = length;
    return block;
}

bool LoadSave_FileExistsRaw(const char* path)
{
    UniqueFd fd = OpenPlaced(path, O_RDONLY | O_NONBLOCK);
    struct stat info;
    return fd.Get() >= 0 && fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode);
}

void* LoadSave_ReadSaveFile(const char* name, size_t* size)
{
    if (size != nullptr) *size = 0;
    std::string path = LoadSave_SaveFileName(name);
    return path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), size);
}

void* LoadSave_ReadBundleFile(const char* name, size_t* size)
{
    if (size != nullptr) *size = 0;
    std::string path = LoadSave_BundleFileName(name);
    return path.empty() ? nullptr : LoadSave_ReadWholeFile(path.c_str(), size);
}

bool LoadSave_SaveFileExists(const char* name)
{
    std::string path = ResolveSave(name, true);
    if (path.size() > LOADSAVE_MAX_PATH) path.clear();
    return !path.empty() && LoadSave_FileExistsRaw(path.c_str());
}

bool LoadSave_BundleFileExists(const char* name)
{
    std::string path = LoadSave_BundleFileName(name);
    return !path.empty() && LoadSave_FileExistsRaw(path.c_str());
}

bool LoadSave_WriteFile(const char* name, const void* bytes, size_t n)
{
    return File_WriteWhole(LoadSave_SaveFileName(name), bytes, n);
}

bool File_WriteWhole(const std::string& path, const void* bytes, size_t n)
{
    if (bytes == nullptr && n > 0) return false;
    if (path.empty() || path.back() == '/') return false;
    std::string leaf;
    UniqueFd folder = OpenParentPlaced(path.c_str(), leaf, true);
    if (folder.Get() < 0) return false;
    // Write beside the target and rename over it, so a failed or interrupted
    // write leaves the previous file whole instead of a truncated one. A link
    // at the name is refused, not replaced: it was planted, and the game's
    // own file would otherwise vanish behind it.
    struct stat old;
    const bool exists = StatAt(folder.Get(), leaf, old);
    if (exists && !S_ISREG(old.st_mode)) return false;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = TemporaryName(getpid(), g_temporaryCounter++);
        fd = openat(folder.Get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = !exists || fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && WriteAll(fd, bytes, n);
    // The bytes must be on disk before the name points at them, or a crash
    // could leave the new name on an empty file.
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && renameat(folder.Get(), temporary.c_str(), folder.Get(), leaf.c_str()) == 0;
    if (!ok) {
        unlinkat(folder.Get(), temporary.c_str(), 0);
        return false;
    }
    // And the rename itself survives a crash only once the folder is synced.
    fsync(folder.Get());
    return true;
}

bool File_WholeWriteAllowed(const std::string& path)
{
    if (path.empty() || path.back() == '/') return false;
    std::string leaf;
    errno = 0;
    UniqueFd folder = OpenParentPlaced(path.c_str(), leaf, false);
    // Folders still missing are made by the write; any other failure (a link
    // on the way, a file where a folder should be) refuses it.
    if (folder.Get() < 0) return errno == ENOENT;
    struct stat info;
    return !StatAt(folder.Get(), leaf, info) || S_ISREG(info.st_mode);
}

void LoadSave_RemoveStaleTemporaries()
{
    const std::string save = GetSavePrePend();
    if (save.empty()) return;
    std::error_code error;
    std::vector<fs::path> stale;
    // Symbolic links to folders are not followed: the walk stays in the save area.
    for (auto it = fs::recursive_directory_iterator(save, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::optional<pid_t> writer = TemporaryWriter(it->path().filename().string());
        if (!writer || *writer == getpid() || !it->is_regular_file(error)) continue;
        // A writer still running is mid-write; a gone one left this behind.
        if (kill(*writer, 0) == 0 || errno == EPERM) continue;
        stale.push_back(it->path());
    }
    for (const fs::path& path : stale) fs::remove(path, error);
}

bool LoadSave_DeleteFile(const char* name)
{
    const std::string path = LoadSave_SaveFileName(name);
    std::string leaf;
    UniqueFd folder = OpenParentPlaced(path.c_str(), leaf, false);
    struct stat info;
    return folder.Get() >= 0 && StatAt(folder.Get(), leaf, info) && S_ISREG(info.st_mode) &&
           unlinkat(folder.Get(), leaf.c_str(), 0) == 0;
}

FILE* LoadSave_OpenFile(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr) return nullptr;
    int flags = 0;
    const bool plus = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return nullptr;
    }
    if (std::strchr(mode, 'x') != nullptr) flags |= O_EXCL;
    UniqueFd fd = OpenPlaced(path, flags, 0666);
    if (fd.Get() < 0) return nullptr;
    FILE* file = fdopen(fd.Get(), mode);
    if (file != nullptr) fd.Release();
    return file;
}

bool File_Rename(const char* from, const char* to)
{
    std::string fromLeaf, toLeaf;
    UniqueFd fromFolder = OpenParentPlaced(from, fromLeaf, false);
    UniqueFd toFolder = OpenParentPlaced(to, toLeaf, false);
    if (fromFolder.Get() < 0 || toFolder.Get() < 0) return false;
    struct stat info;
    if (!StatAt(fromFolder.Get(), fromLeaf, info) || S_ISLNK(info.st_mode)) return false;
    if (StatAt(toFolder.Get(), toLeaf, info) && S_ISLNK(info.st_mode)) return false;
    return renameat(fromFolder.Get(), fromLeaf.c_str(), toFolder.Get(), toLeaf.c_str()) == 0;
}

std::optional<FileInfo> File_GetInfo(const char* path)
{
    std::string leaf;
    UniqueFd folder = OpenParentPlaced(path, leaf, false);
    struct stat info;
    if (folder.Get() < 0 || !StatAt(folder.Get(), leaf, info) || S_ISLNK(info.st_mode)) return std::nullopt;
    return InfoAt(folder.Get(), leaf, info);
}

bool File_ListFolder(const char* path, std::vector<std::pair<std::string, FileInfo>>& entries)
{
    UniqueFd fd = OpenPlaced(path, O_RDONLY | O_DIRECTORY);
    if (fd.Get() < 0) return false;
    DIR* dir = fdopendir(fd.Get());
    if (dir == nullptr) return false;
    const int folder = fd.Release();
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info;
        if (!StatAt(folder, name, info) || S_ISLNK(info.st_mode)) continue;
        entries.emplace_back(name, InfoAt(folder, name, info));
    }
    closedir(dir);
    return true;
}

// ---- File-system services ------------------------------------------------

bool File_Exists(const char* path)
{
    struct stat info;
    return StatPlaced(path, info) && S_ISREG(info.st_mode);
}

bool File_DirectoryExists(const char* path)
{
    struct stat info;
    return StatPlaced(path, info) && S_ISDIR(info.st_mode);
}

char* File_GetCurrentDirectory()
{
    std::string cwd = CurrentDirectory();
    return String_NewCopy(cwd.data(), cwd.size(), __FILE__, __LINE__);
}

char* File_ExtractDir(const char* path)
{
    std::string text = path != nullptr ? path : "";
    size_t cut = LastSeparator(text);
    if (cut == std::string::npos || cut == 0) return String_NewCopy("", 0, __FILE__, __LINE__);
    return String_NewCopy(text.data(), cut, __FILE__, __LINE__);
}

char* File_ExtractDrive(const char* path)
{
    // A drive is a character and a colon at the very start ("C:"); paths of
    // this system have none, but game-given texts may.
    if (path != nullptr && path[0] != '\0' && path[1] == ':') return String_NewCopy(path, 2, __FILE__, __LINE__);
    return String_NewCopy("", 0, __FILE__, __LINE__);
}

char* File_ExtractName(const char* path)
{
    std::string text = path != nullptr ? path : "";
    size_t cut = LastSeparator(text);
    if (cut == std::string::npos) return String_NewCopy(text.data(), text.size(), __FILE__, __LINE__);
    return String_NewCopy(text.data() + cut + 1, text.size() - cut - 1, __FILE__, __LINE__);
}

char* File_ExtractExt(const char* path)
{
    std::string text = path != nullptr ? path : "";
    size_t dot = text.find_last_of('.');
    if (dot == std::string::npos) return String_NewCopy("", 0, __FILE__, __LINE__);
    return String_NewCopy(text.data() + dot, text.size() - dot, __FILE__, __LINE__);
}

void File_StripTrailingBackslash(char* path)
{
    if (path == nullptr) return;
    size_t length = std::strlen(path);
    if (length >= 2 && IsSeparator(path[length - 1])) path[length - 1] = '\0';
}

bool File_MakeDir(const char* path)
{
    std::string leaf;
    UniqueFd folder = OpenParentPlaced(path, leaf, false);
    return folder.Get() >= 0 && mkdirat(folder.Get(), leaf.c_str(), 0777) == 0;
}

bool File_CreateDirectory(const char* path)
{
    std::optional<Placed> placed = Place(path);
    if (!placed) return false;
    if (placed->rootFolder.empty()) return MakeFoldersPlain(placed->path);
    UniqueFd root = OpenRoot(placed->rootFolder, true);
    return root.Get() >= 0 && UniqueFd(Beneath_OpenFolder(root.Get(), placed->below, true)).Get() >= 0;
}

bool File_CreateDirectoryFor(const char* filePath)
{
    if (filePath == nullptr) return false;
    std::string text = ForwardSlashes(filePath);
    if (text.size() > LOADSAVE_MAX_PATH) return false;
    size_t cut = LastSeparator(text);
    if (cut == std::string::npos) return true;  // no folder part: nothing to make
    if (cut == 0) return true;                   // the root
    return File_CreateDirectory(text.substr(0, cut).c_str());
}

bool File_DeleteDirectory(const char* path)
{
    std::string leaf;
    UniqueFd folder = OpenParentPlaced(path, leaf, false);
    struct stat info;
    return folder.Get() >= 0 && StatAt(folder.Get(), leaf, info) && S_ISDIR(info.st_mode) &&
           DeleteTreeAt(folder.Get(), leaf);
}

std::string InitTempDirectory()
{
    std::string folder;
    for (const char* variable : {"TMPDIR", "temp", "tmp", "TEMP", "TMP"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0' && std::strlen(value) < 256) {
            folder = value;
            break;
        }
    }
    if (folder.empty()) folder = "/tmp";
    FileState& state = State();
    Locked guard(state);
    state.tempFolder = folder;
    return folder;
}

std::string GetTempDirectory()
{
    {
        FileState& state = State();
        Locked guard(state);
        if (state.tempFolder) return *state.tempFolder;
    }
    return InitTempDirectory();
}

// ---- Other programs ------------------------------------------------------

std::vector<std::string> ExecuteProgram_SplitArguments(const char* arguments)
{
    std::vector<std::string> result;
    if (arguments == nullptr) return result;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (const char* p = arguments; *p != '\0'; ++p) {
        char c = *p;
        if (c == '\\' && p[1] == '"') {
            current += '"';
            inArgument = true;
            ++p;
        } else if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument) result.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument) result.push_back(current);
    return result;
}

bool ExecuteShell(const char* file, const char* parameters, const char* folder)
{
    if (file == nullptr || file[0] == '\0') return false;
    std::vector<std::string> args;
    if (IsExecutableFile(file)) {
        // The file exists here, so it is never looked up on PATH.
        std::error_code error;
        fs::path absolute = fs::absolute(file, error);
        args.push_back(error ? std::string(file) : absolute.lexically_normal().string());
        for (std::string& arg : ExecuteProgram_SplitArguments(parameters)) args.push_back(std::move(arg));
    } else {
        args = {"xdg-open", file};
    }
    pid_t pid = Spawn(args, folder);
    if (pid < 0) return false;
    ReapLater(pid);
    return true;
}

bool ExecuteProgram(const char* program, const char* arguments, const char* folder, bool wait)
{
    if (program == nullptr || program[0] == '\0') return false;
    std::vector<std::string> args{AbsoluteProgram(program)};
    for (std::string& arg : ExecuteProgram_SplitArguments(arguments)) args.push_back(std::move(arg));
    pid_t pid = Spawn(args, folder);
    if (pid < 0) return false;
    if (!wait) {
        ReapLater(pid);
        return true;
    }
    for (;;) {
        int status = 0;
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) break;
        ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

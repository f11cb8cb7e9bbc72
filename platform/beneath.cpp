// Links are refused rather than followed when they stay inside: the game has
// no way to make one, so a link below the save area or the bundle was put
// there by someone else, and refusing every one gives the same answer from the
// kernel's walk and from ours.
#include "platform/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

namespace {

constexpr int kAdded = O_NOFOLLOW | O_CLOEXEC;

std::atomic<bool> g_noOpenat2{false};

// The components of relative; false when one of them is "..".
bool Split(const std::string& relative, std::vector<std::string>& parts)
{
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string part = relative.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    return true;
}

// An O_PATH | O_NOFOLLOW open hands back the link itself; that is a refusal too.
int RefuseLink(int fd)
{
    struct stat info;
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISLNK(info.st_mode)) {
        close(fd);
        errno = ELOOP;
        return -1;
    }
    return fd;
}

int WithKeptErrno(int fd, int result)
{
    const int saved = errno;
    if (fd >= 0) close(fd);
    errno = saved;
    return result;
}

// Walks parts beneath root; the last one opened with flags. With create,
// missing folders are made on the way (and the last part too when it is a folder).
int Walk(int root, const std::vector<std::string>& parts, int flags, mode_t mode, bool create)
{
    if (parts.empty()) return RefuseLink(openat(root, ".", flags | kAdded, mode));
    int dir = -1;  // -1: still at root, which is the caller's to close
    for (size_t i = 0; i < parts.size(); ++i) {
        const int at = dir >= 0 ? dir : root;
        const bool last = i + 1 == parts.size();
        const int want = last ? flags | kAdded : O_RDONLY | O_DIRECTORY | kAdded;
        int next = openat(at, parts[i].c_str(), want, last ? mode : 0);
        if (next < 0 && errno == ENOENT && create && (!last || (flags & O_DIRECTORY) != 0)) {
            if (mkdirat(at, parts[i].c_str(), 0777) != 0 && errno != EEXIST) return WithKeptErrno(dir, -1);
            next = openat(at, parts[i].c_str(), want, last ? mode : 0);
        }
        if (dir >= 0) close(dir);
        if (next < 0) return -1;
        dir = next;
    }
    return RefuseLink(dir);
}

long Openat2(int root, const char* relative, int flags, mode_t mode)
{
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | kAdded);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return syscall(SYS_openat2, root, relative, &how, sizeof how);
}

}  // namespace

int Beneath_OpenByWalking(int root, const std::string& relative, int flags, mode_t mode)
{
    std::vector<std::string> parts;
    if (!Split(relative, parts)) {
        errno = EXDEV;
        return -1;
    }
    return Walk(root, parts, flags, mode, false);
}

int Beneath_Open(int root, const std::string& relative, int flags, mode_t mode)
{
    if (!g_noOpenat2.load(std::memory_order_relaxed)) {
        const long fd = Openat2(root, relative.empty() ? "." : relative.c_str(), flags, mode);
        if (fd >= 0) return RefuseLink(static_cast<int>(fd));
        if (errno != ENOSYS) return -1;
        g_noOpenat2.store(true, std::memory_order_relaxed);
    }
    return Beneath_OpenByWalking(root, relative, flags, mode);
}

int Beneath_OpenFolder(int root, const std::string& relative, bool create)
{
    if (!create) return Beneath_Open(root, relative, O_RDONLY | O_DIRECTORY);
    std::vector<std::string> parts;
    if (!Split(relative, parts)) {
        errno = EXDEV;
        return -1;
    }
    return Walk(root, parts, O_RDONLY | O_DIRECTORY, 0, true);
}

int Beneath_OpenParent(int root, const std::string& relative, std::string& leaf, bool create)
{
    size_t end = relative.size();
    while (end > 0 && relative[end - 1] == '/') --end;
    const size_t slash = relative.rfind('/', end == 0 ? 0 : end - 1);
    const size_t start = slash == std::string::npos || end == 0 ? 0 : slash + 1;
    leaf = relative.substr(start, end - start);
    if (leaf.empty() || leaf == "." || leaf == "..") {
        errno = EINVAL;
        return -1;
    }
    return Beneath_OpenFolder(root, relative.substr(0, start), create);
}

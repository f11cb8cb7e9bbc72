#include "runner/core/mapped_file.h"

#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0) close(m_fd);
    }
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

void Say(std::string* why, std::string text)
{
    if (why != nullptr) *why = std::move(text);
}

// Reads exactly size bytes at the file's current position; false when the
// file ends early or fails.
bool ReadExactly(int fd, uint8_t* into, size_t size, std::string* why)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, into + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            Say(why, std::string("it cannot be read: ") + std::strerror(errno));
            return false;
        }
        if (got == 0) {
            Say(why, "its size changed while it was read (it ended after " + std::to_string(done) + " of " +
                         std::to_string(size) + " bytes)");
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

bool AtEnd(int fd, size_t size, std::string* why)
{
    uint8_t probe = 0;
    ssize_t got = 0;
    do {
        got = read(fd, &probe, 1);
    } while (got < 0 && errno == EINTR);
    if (got == 0) return true;
    Say(why, got < 0 ? std::string("it cannot be read: ") + std::strerror(errno)
                     : "its size changed while it was read (it goes on past " + std::to_string(size) + " bytes)");
    return false;
}

// Where bytes the program holds lie in the file they were loaded from: only
// read-only segments qualify, whose memory is the file's bytes unchanged.
struct FileSpot {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    std::string path;
    uint64_t offset = 0;
    bool found = false;
};

int FindSegment(dl_phdr_info* info, size_t, void* data)
{
    auto& spot = *static_cast<FileSpot*>(data);
    const auto at = reinterpret_cast<uintptr_t>(spot.bytes);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) != 0) continue;
        const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (at < start || at - start > segment.p_filesz || spot.size > segment.p_filesz - (at - start)) continue;
        spot.path = (info->dlpi_name == nullptr || info->dlpi_name[0] == 0) ? "/proc/self/exe" : info->dlpi_name;
        spot.offset = segment.p_offset + (at - start);
        spot.found = true;
        return 1;
    }
    return 0;
}

// The guarded mapping, read by the signal handler: plain atomics only.
std::atomic<uintptr_t> g_guardStart{0};
std::atomic<uintptr_t> g_guardEnd{0};
std::atomic<bool> g_guardCut{false};
// The guarded mapping's file and where the mapped bytes end in it (-1: none).
int g_guardFd = -1;
uint64_t g_guardFileEnd = 0;
bool g_guardLives = false;
uintptr_t g_pageSize = 4096;
struct sigaction g_previousBusAction {};

void OnBusError(int, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    const uintptr_t start = g_guardStart.load();
    const uintptr_t end = g_guardEnd.load();
    if (info->si_code == BUS_ADRERR && start != 0 && at >= start && at < end) {
        // The file ends before this page, so every page after it is lost too:
        // zero pages take their place and the read is made again.
        const uintptr_t page = at & ~(g_pageSize - 1);
        const long mapped = syscall(SYS_mmap, page, end - page, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (mapped != -1) {
            g_guardCut.store(true);
            errno = savedErrno;
            return;
        }
    }
    // Not a lost page of the guarded mapping: the fault comes again under
    // the handling there was before.
    sigaction(SIGBUS, &g_previousBusAction, nullptr);
    errno = savedErrno;
}

void ForgetGuardedMapping(const void* mapping)
{
    if (mapping != nullptr && g_guardStart.load() == reinterpret_cast<uintptr_t>(mapping)) {
        g_guardStart.store(0);
        g_guardEnd.store(0);
        g_guardFd = -1;
    }
}

// One fstat: a file shortened below the mapped bytes has lost some of them,
// whether or not a read has met the loss yet.
bool GuardedFileShortened()
{
    struct stat status {};
    return g_guardFd >= 0 && fstat(g_guardFd, &status) == 0 && static_cast<uint64_t>(status.st_size) < g_guardFileEnd;
}

}  // namespace

MappedFileGuard::MappedFileGuard(const MappedFile& file)
{
    if (file.m_mapping == nullptr || g_guardLives) return;
    g_pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    g_guardCut.store(false);
    const auto start = reinterpret_cast<uintptr_t>(file.m_mapping);
    g_guardEnd.store(start + file.m_mappingSize);
    g_guardStart.store(start);
    g_guardFd = file.m_fd;
    g_guardFileEnd = file.m_fileEnd;
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGBUS, &action, &g_previousBusAction) != 0) {
        g_guardStart.store(0);
        g_guardEnd.store(0);
        g_guardFd = -1;
        return;
    }
    g_guardLives = true;
    m_active = true;
}

MappedFileGuard::~MappedFileGuard()
{
    if (!m_active) return;
    g_guardStart.store(0);
    g_guardEnd.store(0);
    g_guardFd = -1;
    sigaction(SIGBUS, &g_previousBusAction, nullptr);
    g_guardLives = false;
}

bool MappedFileGuard::Cut() const { return m_active && LiveCut(); }

bool MappedFileGuard::LiveCut() { return g_guardLives && (g_guardCut.load() || GuardedFileShortened()); }

MappedFile::MappedFile(MappedFile&& other) noexcept { *this = std::move(other); }

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapping = std::exchange(other.m_mapping, nullptr);
        m_mappingSize = std::exchange(other.m_mappingSize, 0);
        m_fd = std::exchange(other.m_fd, -1);
        m_fileEnd = std::exchange(other.m_fileEnd, 0);
        m_owned = std::move(other.m_owned);
    }
    return *this;
}

MappedFile::~MappedFile() { Reset(); }

void MappedFile::Reset()
{
    ForgetGuardedMapping(m_mapping);
    if (m_mapping != nullptr) munmap(m_mapping, m_mappingSize);
    if (m_fd >= 0) close(m_fd);
    m_mapping = nullptr;
    m_mappingSize = 0;
    m_fd = -1;
    m_fileEnd = 0;
    m_owned.reset();
    m_data = nullptr;
    m_size = 0;
}

void MappedFile::ReleaseResidentPages()
{
#ifdef MADV_PAGEOUT
    if (m_mapping == nullptr) return;
    // Pages of a file written moments ago (a game just copied or made) are
    // let go only once on the disk; for a file long there this does nothing.
    if (m_fd >= 0) fdatasync(m_fd);
    // Clean pages of the file are dropped; written ones stay (or are swapped).
    // A system without the advice keeps them all, which changes nothing else.
    madvise(m_mapping, m_mappingSize, MADV_PAGEOUT);
#endif
}

void MappedFile::Allocate(size_t size)
{
    Reset();
    if (size == 0) return;
    m_owned = std::make_unique_for_overwrite<uint8_t[]>(size);
    m_data = m_owned.get();
    m_size = size;
}

// Keeps fd on success (the caller lets go of it); leaves it with the caller
// otherwise.
bool MappedFile::MapFrom(int fd, uint64_t offset, size_t size)
{
    Reset();
    const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    const uint64_t start = offset - offset % page;
    const size_t lead = static_cast<size_t>(offset - start);
    void* mapping = mmap(nullptr, size + lead, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, static_cast<off_t>(start));
    if (mapping == MAP_FAILED) return false;
    m_mapping = mapping;
    m_mappingSize = size + lead;
    m_data = static_cast<uint8_t*>(mapping) + lead;
    m_size = size;
    m_fd = fd;
    m_fileEnd = offset + size;
    return true;
}

bool MappedFile::Open(const std::string& path, Mode mode, std::string* why)
{
    Reset();
    // Non-blocking, so that a named pipe is refused rather than waited on.
    FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Get() < 0) {
        Say(why, errno == ENOENT ? std::string("there is no such file") : std::string("it cannot be opened: ") + std::strerror(errno));
        return false;
    }
    struct stat status {};
    if (fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        Say(why, "it is not a plain file");
        return false;
    }
    const auto size = static_cast<size_t>(status.st_size);
    // An empty file cannot be mapped; a file the system gives no size for
    // may still have bytes, which the read below finds.
    if (mode == Mode::MapOrRead && size > 0 && MapFrom(file.Get(), 0, size)) {
        file.Release();
        struct stat after {};
        if (fstat(m_fd, &after) == 0 && static_cast<size_t>(after.st_size) == size) return true;
        Reset();
        Say(why, "its size changed while it was mapped");
        return false;
    }
    Allocate(size);
    if (!ReadExactly(file.Get(), m_data, size, why) || !AtEnd(file.Get(), size, why)) {
        Reset();
        return false;
    }
    return true;
}

void MappedFile::ImageOf(std::span<const uint8_t> bytes)
{
    Reset();
    if (bytes.empty()) return;
    FileSpot spot;
    spot.bytes = bytes.data();
    spot.size = bytes.size();
    dl_iterate_phdr(FindSegment, &spot);
    if (spot.found) {
        FileDescriptor file(open(spot.path.c_str(), O_RDONLY | O_CLOEXEC));
        if (file.Get() >= 0 && MapFrom(file.Get(), spot.offset, bytes.size())) {
            file.Release();
            // A file replaced since the program started maps other bytes; its
            // ends tell, without reading it all.
            const size_t edge = std::min<size_t>(bytes.size(), 4096);
            if (std::memcmp(m_data, bytes.data(), edge) == 0 &&
                std::memcmp(m_data + m_size - edge, bytes.data() + bytes.size() - edge, edge) == 0) {
                return;
            }
        }
    }
    CopyOf(bytes);
}

void MappedFile::CopyOf(std::span<const uint8_t> bytes)
{
    // The bytes may be this image's own, so they are copied before it goes.
    std::unique_ptr<uint8_t[]> copy;
    if (!bytes.empty()) {
        copy = std::make_unique_for_overwrite<uint8_t[]>(bytes.size());
        std::memcpy(copy.get(), bytes.data(), bytes.size());
    }
    Reset();
    m_owned = std::move(copy);
    m_data = m_owned.get();
    m_size = bytes.size();
}

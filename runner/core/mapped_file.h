#pragma once
// A file's bytes as a private, writable image in memory.
//
// The image is a private copy-on-write mapping of the file: only the pages
// that are read cost anything, and a write copies its page for this process
// alone, so the file on disk never changes. Where a file cannot be mapped
// (some file systems, files whose size the system does not know) it is read
// with one sized read into memory of its own. Bytes the program already holds
// can get the same kind of image: those inside a file the program was loaded
// from (a container built into the executable) are mapped from that file,
// others are copied.
//
// A mapped file that another process shortens while it is mapped makes reads
// of the lost pages fault, and the part of its new last page past the new end
// reads as zeros; the runner's own files are not changed under it. A mapping
// keeps its file open, so that a MappedFileGuard can tell the file is now
// shorter than what was mapped; while the guard lives it also turns the faults
// into zero pages and a flag, so that a load can fail with a message instead
// of ending the process.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class MappedFile {
public:
    enum class Mode {
        MapOrRead,  // map; read where mapping is not possible
        Read,       // one sized read (the fallback, also on its own)
    };

    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // Replaces the image with the plain file at path. False, with the image
    // empty and *why saying what failed: no such file, not a plain file,
    // unreadable, or its size changed while it was read.
    bool Open(const std::string& path, Mode mode = Mode::MapOrRead, std::string* why = nullptr);
    // Replaces the image with one of bytes the program holds; the caller's
    // bytes are never written.
    void ImageOf(std::span<const uint8_t> bytes);
    void CopyOf(std::span<const uint8_t> bytes);
    void Reset();
    // Lets the system take back the mapped pages this process holds: each is
    // read from the file again when next touched, and pages written keep
    // their bytes. Once a load has read what it copies out, the image costs
    // only the pages read after. Memory of its own is left as it is.
    void ReleaseResidentPages();

    // True when the image is a mapping (of the file, or of the file the bytes
    // of ImageOf were loaded from), false when it is memory of its own.
    bool IsMapped() const { return m_mapping != nullptr; }

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    uint8_t* begin() { return m_data; }
    uint8_t* end() { return m_data + m_size; }
    const uint8_t* begin() const { return m_data; }
    const uint8_t* end() const { return m_data + m_size; }
    uint8_t& operator[](size_t at) { return m_data[at]; }
    const uint8_t& operator[](size_t at) const { return m_data[at]; }
    std::span<uint8_t> Bytes() { return {m_data, m_size}; }
    std::span<const uint8_t> Bytes() const { return {m_data, m_size}; }

private:
    friend class MappedFileGuard;
    bool MapFrom(int fd, uint64_t offset, size_t size);
    void Allocate(size_t size);

    uint8_t* m_data = nullptr;
    size_t m_size = 0;
    void* m_mapping = nullptr;  // the mapping's start (page-aligned), when mapped
    size_t m_mappingSize = 0;
    int m_fd = -1;              // the mapped file, kept open while mapped
    uint64_t m_fileEnd = 0;     // where the mapped bytes end in it
    std::unique_ptr<uint8_t[]> m_owned;  // memory of its own, when not mapped
};

// While a guard lives, a read of a page of the image's mapping that the file
// no longer holds (another process shortened it) reads zeros instead of
// raising SIGBUS. Cut() says whether such a read happened or the file is now
// shorter than the bytes mapped from it (its new last page reads zeros past
// the new end without a fault). The zeros are only good for a reader that
// checks what it reads and then fails on Cut(). One guard lives at a time; a
// guard of an image that is not mapped does nothing, and the guard lets go of
// a mapping that is unmapped while it lives.
class MappedFileGuard {
public:
    explicit MappedFileGuard(const MappedFile& file);
    ~MappedFileGuard();
    MappedFileGuard(const MappedFileGuard&) = delete;
    MappedFileGuard& operator=(const MappedFileGuard&) = delete;

    bool Cut() const;
    // Cut() of the guard that lives now; false while none does. For a reader
    // deep inside a guarded stretch that must not go on over zeros.
    static bool LiveCut();

private:
    bool m_active = false;
};

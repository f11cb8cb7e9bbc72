#pragma once
// The one allocator for the runner's records, text buffers and tables.
// Every call carries the source file and line of the request for diagnostics
// (accepted, not stored).
//
// Small requests (1..256 bytes, and exactly 16384) come from size-class pools
// (`CBucket`) once MemoryManager_Init has run; everything else comes from the C
// heap behind a 16-byte header {size, 0xDEADC0DE, 0xBAADB00B, 0}. The header is
// four 32-bit words, so a heap block's user pointer keeps the 16-byte alignment
// that malloc gives. Pool blocks are aligned to their own element size.
// Every operation runs under one recursive lock, "MemoryManagerMutex".

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Largest request the heap header can describe (the size word is 32 bits and
// size + 16 must stay below 0xFFFFFFFF).
inline constexpr size_t MemoryManager_MaxSize = 0xFFFFFFEEu;

void* MemoryManager_Alloc(size_t size, const char* file, int line, bool clear);
void MemoryManager_Free(void* p);
// Blocks never shrink: a request not above the current capacity returns p.
// Growing keeps the old bytes and zero-fills the rest. Null when the new size
// is beyond MemoryManager_MaxSize; the old block then stays valid.
void* MemoryManager_ReAlloc(void* p, size_t size, const char* file, int line);
// True for a live heap block of this manager; false for null, pool blocks and
// any memory the manager did not hand out.
bool MemoryManager_IsAllocated(const void* p);
// True when p starts a live heap block or a block position of one of the
// manager's own pools (pool blocks carry no header: they are recognised by
// their place in a page, handed out or not). Owners of mixed tables use it to
// tell their own copies from pointers into other memory.
bool MemoryManager_IsBlock(const void* p);

// Ends the process with the out-of-memory report ("Out of Memory allocating N bytes").
[[noreturn]] void MemoryManager_OutOfMemory(size_t size);

// The bytes of physical memory this machine has.
uint64_t MemoryManager_MachineBytes();

// One large request about to be made outside the manager (a std::vector, a
// bitmap, a table of records), of about this many bytes. One the machine
// cannot hold ends the process with the out-of-memory report at once,
// before anything is reserved; while the scope lasts, a heap that runs out
// (the C++ new handler, which is not told a size) reports this size.
class MemoryManager_Request {
public:
    explicit MemoryManager_Request(uint64_t bytes);
    ~MemoryManager_Request();
    MemoryManager_Request(const MemoryManager_Request&) = delete;
    MemoryManager_Request& operator=(const MemoryManager_Request&) = delete;

private:
    uint64_t m_previous;
};
// The size of the innermost request in scope on this thread, 0 when none.
uint64_t MemoryManager_RequestedBytes();

// ReAlloc on the pointer held in a variable, storing the result back. Callers
// never check the result, so a size the manager cannot serve ends the process
// as an exhausted heap would, instead of leaving a null behind.
template <typename T>
void MemoryManager_SetLength(T** variable, size_t size, const char* file, int line)
{
    void* grown = MemoryManager_ReAlloc(*variable, size, file, line);
    if (grown == nullptr && size != 0) MemoryManager_OutOfMemory(size);
    *variable = static_cast<T*>(grown);
}

void MemoryManager_Init();
// Writes "Total memory used = N(0xN) bytes" to the debug console.
void MemoryManager_DumpMemory();
void MemoryManager_PushContext(const char* label);
void MemoryManager_PopContext();
void MemoryManager_FrameTick();

// Statistics of the heap blocks (pool blocks are not counted).
uint64_t MemoryManager_TotalBytes();
int64_t MemoryManager_HeapBlockCount();
uint64_t MemoryManager_FrameCount();

// ---- Pools -----------------------------------------------------------------

class CBucketBase {
public:
    virtual void Init() = 0;
    // Every block on the free list must lie inside one of the pool's pages;
    // one that does not ends the process (the pool is corrupt).
    virtual void CheckFreeList() = 0;
    virtual int GetSize() = 0;
    // Gives a block back; false when the pool does not own it.
    virtual bool Free(void* block) = 0;

protected:
    constexpr CBucketBase() = default;
    ~CBucketBase() = default;
    CBucketBase(const CBucketBase&) = delete;
    CBucketBase& operator=(const CBucketBase&) = delete;
};

// Two pointer words at the start of every pool page.
struct CBucketPageHeader {
    CBucketPageHeader* previous;
    CBucketBase* owner;
};

// Enters a registered pool's page {first byte, last byte} in the page table.
void MemoryManager_AddPage(uintptr_t first, uintptr_t last);
// The registered pool whose page holds p, or null.
CBucketBase* MemoryManager_FindBucket(const void* p);
// Number of pages entered and room in the page table (diagnostics and tests).
int MemoryManager_PageTableCount();
int MemoryManager_PageTableCapacity();

[[noreturn]] void MemoryManager_PoolCorrupt(const char* report);

// Sorted table of page ranges {first, last}, searched as one flat array
// first0, last0, first1, last1, ...: the first entry not below a pointer is at
// an odd position exactly when the pointer lies after a page's first byte and
// not after its last. Starts with room for 16 pages; an insertion that would
// fill it grows it to 3/2 of its room first. Its storage comes from the C heap
// so that the manager never allocates from itself.
class MemoryPageTable {
public:
    constexpr MemoryPageTable() = default;
    ~MemoryPageTable() { std::free(m_bounds); }
    MemoryPageTable(const MemoryPageTable&) = delete;
    MemoryPageTable& operator=(const MemoryPageTable&) = delete;

    void Reset(int capacity);
    void Add(uintptr_t first, uintptr_t last);
    // The first byte of the page holding p, or 0.
    uintptr_t FindPage(uintptr_t p) const;
    int Count() const { return m_count; }
    int Capacity() const { return m_capacity; }

private:
    uintptr_t* m_bounds = nullptr;  // 2 * m_capacity words
    int m_count = 0;
    int m_capacity = 0;
};

// A size-class pool: pages of PageBytes (plus header and one element of slack
// so the first block can be aligned to ElementSize), each carved into
// PageBytes / ElementSize - 1 blocks; blocks given back are threaded on a free
// list through their first word. A registered pool enters its pages in the manager's page table; an
// unregistered one checks its own pages when a block is given back. Pages are
// never given back implicitly: pools live until the process ends and may still
// be used while other objects are destroyed at exit, so a pool has no
// destructor to run. An unregistered pool with a shorter life gives its pages
// back with ReleasePages.
template <int ElementSize, int PageBytes, bool Registered>
class CBucket final : public CBucketBase {
    static_assert(ElementSize >= static_cast<int>(sizeof(void*)) && (ElementSize & (ElementSize - 1)) == 0,
                  "a pool element holds a link and is a power of two");
    static_assert(PageBytes / ElementSize >= 2, "a page holds at least one block");

public:
    static constexpr int kBlocksPerPage = PageBytes / ElementSize - 1;

    constexpr CBucket() = default;

    void Init() override
    {
        m_pages = nullptr;
        m_freeList = nullptr;
        m_freshTop = 0;
        m_freshLeft = 0;
        m_used = 0;
        m_free = 0;
    }

    void CheckFreeList() override
    {
        for (void* block = m_freeList; block != nullptr; block = *static_cast<void**>(block)) {
            if (!InOwnPage(block)) MemoryManager_PoolCorrupt("A pool's free list holds a block outside its pages");
        }
    }

    int GetSize() override { return ElementSize; }

    bool Free(void* block) override
    {
        if constexpr (!Registered) {
            if (!InOwnPage(block)) return false;
        }
        *static_cast<void**>(block) = m_freeList;
        m_freeList = block;
        ++m_free;
        --m_used;
        return true;
    }

    // Given-back blocks first, newest first; then the newest page's untouched
    // blocks from the top down, each filled with 0x78 as it is handed out.
    void* Alloc(bool clear)
    {
        void* block = m_freeList;
        if (block != nullptr) {
            m_freeList = *static_cast<void**>(block);
        } else {
            if (m_freshLeft == 0) AddPage();
            block = reinterpret_cast<void*>(m_freshTop);
            m_freshTop -= ElementSize;
            --m_freshLeft;
            std::memset(block, 0x78, ElementSize);
        }
        --m_free;
        ++m_used;
        if (clear) std::memset(block, 0, ElementSize);
        return block;
    }

    // A new page's blocks are not written (not even linked) until handed out,
    // so the system maps in only the memory a pool has used.
    void AddPage()
    {
        constexpr size_t pageSize = sizeof(CBucketPageHeader) + PageBytes + ElementSize;
        auto* page = static_cast<CBucketPageHeader*>(std::malloc(pageSize));
        if (page == nullptr) MemoryManager_OutOfMemory(pageSize);
        page->previous = m_pages;
        m_pages = page;
        if constexpr (Registered) {
            MemoryManager_AddPage(reinterpret_cast<uintptr_t>(page), reinterpret_cast<uintptr_t>(page) + pageSize - 1);
        }
        page->owner = this;
        m_freshTop = FirstBlock(page) + static_cast<uintptr_t>(kBlocksPerPage - 1) * ElementSize;
        m_freshLeft = kBlocksPerPage;
        m_free += kBlocksPerPage;
    }

    int UsedCount() const { return m_used; }
    int FreeCount() const { return m_free; }
    int PageCount() const
    {
        int n = 0;
        for (const CBucketPageHeader* page = m_pages; page != nullptr; page = page->previous) ++n;
        return n;
    }

    // Frees every page of an unregistered pool and empties it; every block it
    // handed out becomes invalid.
    void ReleasePages()
        requires(!Registered)
    {
        while (m_pages != nullptr) {
            CBucketPageHeader* previous = m_pages->previous;
            std::free(m_pages);
            m_pages = previous;
        }
        Init();
    }

private:
    static uintptr_t FirstBlock(const CBucketPageHeader* page)
    {
        uintptr_t afterHeader = reinterpret_cast<uintptr_t>(page) + sizeof(CBucketPageHeader);
        return (afterHeader + ElementSize - 1) & ~static_cast<uintptr_t>(ElementSize - 1);
    }

    bool InOwnPage(const void* block) const
    {
        auto p = reinterpret_cast<uintptr_t>(block);
        for (const CBucketPageHeader* page = m_pages; page != nullptr; page = page->previous) {
            uintptr_t start = reinterpret_cast<uintptr_t>(page) + sizeof(CBucketPageHeader);
            if (p >= start && p < start + PageBytes) return true;
        }
        return false;
    }

    CBucketPageHeader* m_pages = nullptr;
    void* m_freeList = nullptr;
    // The highest block of the newest page not yet handed out, and how many
    // such blocks are left below it (itself included).
    uintptr_t m_freshTop = 0;
    int32_t m_freshLeft = 0;
    int32_t m_used = 0;
    int32_t m_free = 0;
};

// The memory manager. Seven registered pools serve the small size classes once
// MemoryManager_Init has enabled them; everything else (and everything before
// Init) is a heap block: malloc(size + 16) with the size and two guard words in
// front of the user bytes. A pointer's kind is decided without trusting the
// bytes in front of it: pool blocks by the page table, heap blocks by the set
// of live heap blocks, so asking about a foreign pointer never reads memory
// outside its own block, and bytes that merely look like a header are not
// taken for one. Pool pages and the page table live until the process ends.
// All state is constant-initialised, so allocations made while other files
// are still being initialised are served correctly.

#include "runner/core/memory_manager.h"

#include <atomic>

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <string>
#include <type_traits>

#include <unistd.h>

#include "runner/core/console.h"
#include "runner/core/ending_error.h"

namespace {

constexpr uint32_t kGuard1 = 0xDEADC0DE;
constexpr uint32_t kGuard2 = 0xBAADB00B;
constexpr size_t kHeaderBytes = 4 * sizeof(uint32_t);
static_assert(kHeaderBytes % alignof(std::max_align_t) == 0, "the header keeps malloc's alignment");

constexpr int kInternalFaultExitCode = 1;

constinit CBucket<8, 131072, true> g_bucket8;
constinit CBucket<16, 262144, true> g_bucket16;
constinit CBucket<32, 262144, true> g_bucket32;
constinit CBucket<64, 524288, true> g_bucket64;
constinit CBucket<128, 524288, true> g_bucket128;
constinit CBucket<256, 1048576, true> g_bucket256;
constinit CBucket<16384, 262144, true> g_bucket16384;

// Made when the pools are set up; never destroyed (see Lock).
constinit MemoryPageTable* g_pageTable = nullptr;

constinit bool g_poolsEnabled = false;
constinit bool g_poolsSetUp = false;
constinit uint64_t g_totalBytes = 0;
constinit int64_t g_heapBlocks = 0;
constinit uint64_t g_frameCount = 0;

// The set of live heap blocks: open addressing with linear probing over
// Fibonacci-hashed addresses, removal by backward shift (no tombstones), at
// most half full. Addresses are stored complemented so that the set does not
// look like it points at the blocks, or the leak checker would never report a
// forgotten one; 0 marks an empty slot.
class LiveBlockSet {
public:
    bool Contains(const void* p) const
    {
        if (m_slots == nullptr) return false;
        uintptr_t key = ~reinterpret_cast<uintptr_t>(p);
        for (size_t i = Home(key);; i = (i + 1) & m_mask) {
            if (m_slots[i] == key) return true;
            if (m_slots[i] == 0) return false;
        }
    }

    // False when the set could not grow.
    bool Insert(const void* p)
    {
        if (2 * (m_count + 1) > m_mask + 1 && !Grow()) return false;
        uintptr_t key = ~reinterpret_cast<uintptr_t>(p);
        size_t i = Home(key);
        while (m_slots[i] != 0) i = (i + 1) & m_mask;
        m_slots[i] = key;
        ++m_count;
        return true;
    }

    void Erase(const void* p)
    {
        if (m_slots == nullptr) return;
        uintptr_t key = ~reinterpret_cast<uintptr_t>(p);
        size_t hole = Home(key);
        while (m_slots[hole] != key) {
            if (m_slots[hole] == 0) return;
            hole = (hole + 1) & m_mask;
        }
        // Pull back every later entry of the run that may not sit past the hole.
        for (size_t j = (hole + 1) & m_mask; m_slots[j] != 0; j = (j + 1) & m_mask) {
            size_t home = Home(m_slots[j]);
            if (((j - home) & m_mask) >= ((j - hole) & m_mask)) {
                m_slots[hole] = m_slots[j];
                hole = j;
            }
        }
        m_slots[hole] = 0;
        --m_count;
    }

private:
    size_t Home(uintptr_t key) const
    {
        return static_cast<size_t>(((key >> 4) * 0x9E3779B97F4A7C15ull) >> m_shift) & m_mask;
    }

    bool Grow()
    {
        size_t capacity = m_slots == nullptr ? 256 : 2 * (m_mask + 1);
        auto* slots = static_cast<uintptr_t*>(std::calloc(capacity, sizeof(uintptr_t)));
        if (slots == nullptr) return false;
        uintptr_t* old = m_slots;
        size_t oldCapacity = m_slots == nullptr ? 0 : m_mask + 1;
        m_slots = slots;
        m_mask = capacity - 1;
        m_shift = 64;
        for (size_t c = capacity; c > 1; c >>= 1) --m_shift;
        for (size_t i = 0; i < oldCapacity; ++i) {
            if (old[i] == 0) continue;
            size_t at = Home(old[i]);
            while (m_slots[at] != 0) at = (at + 1) & m_mask;
            m_slots[at] = old[i];
        }
        std::free(old);
        return true;
    }

    uintptr_t* m_slots = nullptr;
    size_t m_mask = 0;
    int m_shift = 64;
    size_t m_count = 0;
};

constinit LiveBlockSet g_liveHeapBlocks;

// Nothing of the manager is destroyed at exit: objects destroyed after it may
// still free their blocks.
static_assert(std::is_trivially_destructible_v<CBucket<8, 131072, true>>);
static_assert(std::is_trivially_destructible_v<LiveBlockSet>);

// "MemoryManagerMutex": made on first need and never destroyed, so that
// allocations during static destruction still find it.
std::recursive_mutex& Lock()
{
    static std::recursive_mutex* mutex = new std::recursive_mutex;
    return *mutex;
}

using Guard = std::lock_guard<std::recursive_mutex>;

bool IsHeapBlockLocked(const void* p)
{
    return g_liveHeapBlocks.Contains(p);
}

CBucketBase* FindBucketLocked(const void* p)
{
    if (g_pageTable == nullptr) return nullptr;
    uintptr_t page = g_pageTable->FindPage(reinterpret_cast<uintptr_t>(p));
    if (page == 0) return nullptr;
    return reinterpret_cast<const CBucketPageHeader*>(page)->owner;
}

uint32_t* HeaderOf(void* p) { return static_cast<uint32_t*>(p) - 4; }

void SetUpPools()
{
    if (g_pageTable == nullptr) g_pageTable = new MemoryPageTable;
    g_pageTable->Reset(16);
    g_bucket8.Init();
    g_bucket16.Init();
    g_bucket32.Init();
    g_bucket64.Init();
    g_bucket128.Init();
    g_bucket256.Init();
    g_bucket16384.Init();
    g_poolsSetUp = true;
}

void* MemoryManager_BucketAlloc(size_t size, bool clear)
{
    if (!g_poolsEnabled) return nullptr;
    if (!g_poolsSetUp) SetUpPools();
    if (size > 256) return size == 16384 ? g_bucket16384.Alloc(clear) : nullptr;
    if (size <= 8) return g_bucket8.Alloc(clear);
    if (size <= 16) return g_bucket16.Alloc(clear);
    if (size <= 32) return g_bucket32.Alloc(clear);
    if (size <= 64) return g_bucket64.Alloc(clear);
    if (size <= 128) return g_bucket128.Alloc(clear);
    return g_bucket256.Alloc(clear);
}

// Allocation under the lock; only pool elements are cleared here.
void* MemoryManager_AllocRaw(size_t size, const char*, int, bool clear)
{
    Guard guard(Lock());
    if (void* block = MemoryManager_BucketAlloc(size, clear)) return block;
    if (size > MemoryManager_MaxSize) return nullptr;
    void* base = std::malloc(size + kHeaderBytes);
    if (base == nullptr) MemoryManager_OutOfMemory(size);
    auto* header = static_cast<uint32_t*>(base);
    header[0] = static_cast<uint32_t>(size);
    header[1] = kGuard1;
    header[2] = kGuard2;
    header[3] = 0;
    void* user = static_cast<unsigned char*>(base) + kHeaderBytes;
    if (!g_liveHeapBlocks.Insert(user)) {
        std::free(base);
        MemoryManager_OutOfMemory(size);
    }
    g_totalBytes += size;
    ++g_heapBlocks;
    return user;
}

void FreeLocked(void* p)
{
    if (CBucketBase* bucket = FindBucketLocked(p)) {
        if (bucket->Free(p)) return;
    }
    if (IsHeapBlockLocked(p)) {
        g_liveHeapBlocks.Erase(p);
        uint32_t* header = HeaderOf(p);
        g_totalBytes -= header[0];
        --g_heapBlocks;
        std::free(header);
        return;
    }
    // Memory from the C library's own allocator handed to us by its owner.
    std::free(p);
}

}  // namespace

namespace {
std::atomic<OutOfMemoryHook> g_outOfMemory{nullptr};
}

void MemoryManager_SetOutOfMemoryHandler(OutOfMemoryHook handler) { g_outOfMemory.store(handler); }

void MemoryManager_OutOfMemory(size_t size)
{
    if (OutOfMemoryHook handler = g_outOfMemory.load()) handler(size);
    Runner_EndWithError(-1, "Out of Memory allocating " + std::to_string(size) + " bytes");
}

void MemoryManager_PoolCorrupt(const char* report)
{
    Runner_EndWithError(kInternalFaultExitCode, report);
}

void* MemoryManager_Alloc(size_t size, const char* file, int line, bool clear)
{
    if (size == 0) return nullptr;
    void* block = MemoryManager_AllocRaw(size, file, line, clear);
    if (clear && block != nullptr) std::memset(block, 0, size);
    return block;
}

void MemoryManager_Free(void* p)
{
    if (p == nullptr) return;
    Guard guard(Lock());
    FreeLocked(p);
}

void* MemoryManager_ReAlloc(void* p, size_t size, const char* file, int line)
{
    if (p == nullptr) {
        if (size == 0) return nullptr;
        void* block = MemoryManager_AllocRaw(size, file, line, true);
        if (block != nullptr) std::memset(block, 0, size);
        return block;
    }
    Guard guard(Lock());
    size_t capacity;
    if (CBucketBase* bucket = FindBucketLocked(p)) {
        capacity = static_cast<size_t>(bucket->GetSize());
    } else if (IsHeapBlockLocked(p)) {
        capacity = HeaderOf(p)[0];
    } else {
        static constexpr char kReport[] = "Why are we reallocing a block that we didn't alloc?!\n";
        DebugConsole->Output("%s", kReport);
        Runner_EndWithError(kInternalFaultExitCode, kReport);
    }
    if (capacity >= size) return p;
    void* grown = MemoryManager_AllocRaw(size, file, line, true);
    if (grown == nullptr) return nullptr;
    std::memcpy(grown, p, capacity);
    std::memset(static_cast<unsigned char*>(grown) + capacity, 0, size - capacity);
    FreeLocked(p);
    return grown;
}

bool MemoryManager_IsAllocated(const void* p)
{
    if (p == nullptr) return false;
    Guard guard(Lock());
    return IsHeapBlockLocked(p);
}

bool MemoryManager_IsBlock(const void* p)
{
    if (p == nullptr) return false;
    Guard guard(Lock());
    if (IsHeapBlockLocked(p)) return true;
    if (g_pageTable == nullptr) return false;
    uintptr_t page = g_pageTable->FindPage(reinterpret_cast<uintptr_t>(p));
    if (page == 0) return false;
    auto elementSize = static_cast<uintptr_t>(reinterpret_cast<const CBucketPageHeader*>(page)->owner->GetSize());
    uintptr_t first = (page + sizeof(CBucketPageHeader) + elementSize - 1) & ~(elementSize - 1);
    auto address = reinterpret_cast<uintptr_t>(p);
    return address >= first && (address - first) % elementSize == 0;
}

void MemoryManager_Init()
{
    Guard guard(Lock());
    g_poolsEnabled = true;
}

void MemoryManager_DumpMemory()
{
    uint64_t total = MemoryManager_TotalBytes();
    DebugConsole->Output("Total memory used = %" PRIu64 "(0x%08" PRIx64 ") bytes\n", total, total);
}

void MemoryManager_PushContext(const char*) {}
void MemoryManager_PopContext() {}

void MemoryManager_FrameTick()
{
    Guard guard(Lock());
    ++g_frameCount;
}

uint64_t MemoryManager_MachineBytes()
{
    static const uint64_t bytes = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
        return pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) : UINT64_MAX;
    }();
    return bytes;
}

namespace {
constinit thread_local uint64_t t_requestedBytes = 0;
}

MemoryManager_Request::MemoryManager_Request(uint64_t bytes) : m_previous(t_requestedBytes)
{
    if (bytes > MemoryManager_MachineBytes()) MemoryManager_OutOfMemory(bytes > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(bytes));
    t_requestedBytes = bytes;
}

MemoryManager_Request::~MemoryManager_Request() { t_requestedBytes = m_previous; }

uint64_t MemoryManager_RequestedBytes() { return t_requestedBytes; }

uint64_t MemoryManager_TotalBytes()
{
    Guard guard(Lock());
    return g_totalBytes;
}

int64_t MemoryManager_HeapBlockCount()
{
    Guard guard(Lock());
    return g_heapBlocks;
}

uint64_t MemoryManager_FrameCount()
{
    Guard guard(Lock());
    return g_frameCount;
}

// ---- Page table --------------------------------------------------------------

void MemoryPageTable::Reset(int capacity)
{
    std::free(m_bounds);
    m_bounds = nullptr;
    m_count = 0;
    m_capacity = 0;
    if (capacity <= 0) return;
    m_bounds = static_cast<uintptr_t*>(std::malloc(2 * sizeof(uintptr_t) * static_cast<size_t>(capacity)));
    if (m_bounds == nullptr) MemoryManager_OutOfMemory(2 * sizeof(uintptr_t) * static_cast<size_t>(capacity));
    m_capacity = capacity;
}

void MemoryPageTable::Add(uintptr_t first, uintptr_t last)
{
    if (m_count + 1 >= m_capacity) {
        int capacity = m_capacity < 2 ? 2 : m_capacity + m_capacity / 2;
        size_t bytes = 2 * sizeof(uintptr_t) * static_cast<size_t>(capacity);
        auto* bounds = static_cast<uintptr_t*>(std::realloc(m_bounds, bytes));
        if (bounds == nullptr) MemoryManager_OutOfMemory(bytes);
        m_bounds = bounds;
        m_capacity = capacity;
    }
    int at = 0;
    while (at < m_count && m_bounds[2 * at] <= first) ++at;
    std::memmove(m_bounds + 2 * (at + 1), m_bounds + 2 * at, 2 * sizeof(uintptr_t) * static_cast<size_t>(m_count - at));
    m_bounds[2 * at] = first;
    m_bounds[2 * at + 1] = last;
    ++m_count;
}

uintptr_t MemoryPageTable::FindPage(uintptr_t p) const
{
    // Lower bound over the flat array of bounds.
    int low = 0;
    int high = 2 * m_count;
    while (low < high) {
        int mid = low + (high - low) / 2;
        if (m_bounds[mid] < p) low = mid + 1;
        else high = mid;
    }
    if (low == 2 * m_count || (low & 1) == 0) return 0;
    return m_bounds[low - 1];
}

void MemoryManager_AddPage(uintptr_t first, uintptr_t last)
{
    if (g_pageTable == nullptr) g_pageTable = new MemoryPageTable;
    g_pageTable->Add(first, last);
}

CBucketBase* MemoryManager_FindBucket(const void* p)
{
    Guard guard(Lock());
    return FindBucketLocked(p);
}

int MemoryManager_PageTableCount()
{
    Guard guard(Lock());
    return g_pageTable == nullptr ? 0 : g_pageTable->Count();
}

int MemoryManager_PageTableCapacity()
{
    Guard guard(Lock());
    return g_pageTable == nullptr ? 0 : g_pageTable->Capacity();
}

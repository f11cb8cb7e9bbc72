/*
 * Checks the memory manager from the outside: which requests land in a fixed-size pool and which
 * become heap blocks with a header, what reallocation carries over and zeroes, what the statistics
 * count, and how foreign pointers are told apart. The fixture tests work on the one process-wide
 * manager, so those that check its counters compare them with values read at their start. The page
 * table and pool tests build their own instances instead, and ScopedPool returns the pages when
 * such a test ends. Errors that would end the program are caught by running the call through
 * EndingErrorCapture and inspecting the result.
 */
#include "runner/core/memory_manager.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "tests/support/ending_error_capture.h"

namespace {

constexpr const char* kTag = "tests/core/memory_manager_test";

// Init runs before each test, so one process calls it many times over. A test must not assume
// empty pools or zero counters at its start, because blocks and pages from earlier tests may still
// be in the manager.
class MemoryManagerTest : public testing::Test {
protected:
    void SetUp() override { MemoryManager_Init(); }
};

// Element size of the pool that owns p, or 0 when no pool does.
int PoolOf(const void* p)
{
    // A heap block belongs to no pool, so it gives 0 here, and the case tables below use 0 to mean
    // the heap.
    CBucketBase* bucket = MemoryManager_FindBucket(p);
    return bucket == nullptr ? 0 : bucket->GetSize();
}

// Stops at the first differing byte. The caller must make sure that n bytes are readable; with n
// of 0 the answer is true.
bool AllBytesAre(const void* p, size_t n, unsigned char value)
{
    const auto* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != value) return false;
    }
    return true;
}

// A request for 0 bytes gives null, and null can be passed straight to Free, so such a result
// needs no special case in the caller.
TEST_F(MemoryManagerTest, ZeroSizeAndNullAreNoOps)
{
    EXPECT_EQ(MemoryManager_Alloc(0, kTag, 1, true), nullptr);
    MemoryManager_Free(nullptr);
    EXPECT_FALSE(MemoryManager_IsAllocated(nullptr));
}

// The header keeps a block's size in a 32-bit word, and the size plus a 16-byte header must not
// wrap either: SIZE_MAX + 16 comes out as 15. An oversized request therefore has to be turned away
// before that sum is used.
TEST_F(MemoryManagerTest, SizesBeyondTheHeaderLimitYieldNull)
{
    EXPECT_EQ(MemoryManager_Alloc(MemoryManager_MaxSize + 1, kTag, 1, false), nullptr);
    EXPECT_EQ(MemoryManager_Alloc(SIZE_MAX, kTag, 1, false), nullptr);
    EXPECT_EQ(MemoryManager_ReAlloc(nullptr, SIZE_MAX, kTag, 1), nullptr);
}

TEST_F(MemoryManagerTest, EachSizeGoesToItsPoolOrToTheHeap)
{
    struct Case {
        size_t size;
        int pool;  // 0 = heap block
    };
    // The rows sit on both sides of each pool's limit: 16 bytes still fit the 16 pool, 17 move up
    // to the 32 pool. Above 256 bytes the heap takes over, with 16384 as the exception: that exact
    // size has a pool, while 16383 and 16385 go to the heap.
    const Case cases[] = {
        {1, 8},     {8, 8},     {9, 16},    {16, 16},   {17, 32},    {32, 32},     {33, 64},
        {64, 64},   {65, 128},  {128, 128}, {129, 256}, {256, 256},  {257, 0},     {1000, 0},
        {16383, 0}, {16384, 16384},         {16385, 0}, {100000, 0},
    };
    for (const Case& c : cases) {
        void* p = MemoryManager_Alloc(c.size, kTag, 1, false);
        ASSERT_NE(p, nullptr) << "a block of " << c.size << " bytes";
        EXPECT_EQ(PoolOf(p), c.pool) << "a request of " << c.size << " bytes should come from "
                                     << (c.pool ? "the " + std::to_string(c.pool) + "-byte pool" : "the heap");
        EXPECT_EQ(MemoryManager_IsAllocated(p), c.pool == 0) << "a heap block is recognised, a pool block is not ("
                                                             << c.size << " bytes)";
        // A pool block is aligned to its element size, so a 65-byte request lands on a multiple of
        // 128. A heap block is held to 16.
        uintptr_t alignment = c.pool ? static_cast<uintptr_t>(c.pool) : 16;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u)
            << "a block of " << c.size << " bytes is aligned to " << alignment;
        MemoryManager_Free(p);
    }
}

TEST_F(MemoryManagerTest, FreedPoolBlockIsHandedOutNextAndClearZeroesTheWholeElement)
{
    auto* p = static_cast<unsigned char*>(MemoryManager_Alloc(20, kTag, 1, false));
    // Only 20 bytes were asked for, but the block is a full 32-byte element. Filling all of it
    // leaves dirt behind byte 17, which the cleared request below has to remove.
    std::memset(p, 0xAB, 32);
    MemoryManager_Free(p);
    // 17 is the smallest size served by the 32-byte pool, so this request draws on the same free
    // blocks as the 20-byte one.
    auto* again = static_cast<unsigned char*>(MemoryManager_Alloc(17, kTag, 1, true));
    EXPECT_EQ(again, p) << "the 32-byte pool hands out the block freed last";
    EXPECT_TRUE(AllBytesAre(again, 32, 0)) << "clear zeroes the whole 32-byte element, not only 17 bytes";
    MemoryManager_Free(again);
}

TEST_F(MemoryManagerTest, ClearZeroesHeapBlocks)
{
    std::vector<void*> blocks;
    // Memory fresh from the system reads as zero even if nobody clears it. Freeing several dirty
    // blocks first makes it likely that the cleared request gets used memory, so that a missing
    // clear would show.
    for (int i = 0; i < 8; ++i) {
        void* p = MemoryManager_Alloc(4000, kTag, 1, false);
        std::memset(p, 0xCD, 4000);
        blocks.push_back(p);
    }
    for (void* p : blocks) MemoryManager_Free(p);
    void* cleared = MemoryManager_Alloc(4000, kTag, 1, true);
    EXPECT_TRUE(AllBytesAre(cleared, 4000, 0));
    MemoryManager_Free(cleared);
}

TEST_F(MemoryManagerTest, HeapStatisticsCountRequestedBytesOfLiveHeapBlocks)
{
    uint64_t bytes = MemoryManager_TotalBytes();
    int64_t blocks = MemoryManager_HeapBlockCount();
    void* a = MemoryManager_Alloc(1000, kTag, 1, false);
    void* b = MemoryManager_Alloc(300, kTag, 1, false);
    void* pooled = MemoryManager_Alloc(100, kTag, 1, false);
    // 1000 + 300 = 1300: the requested sizes count, without the headers. The 100-byte request went
    // to the 128-byte pool and adds neither bytes nor a block.
    EXPECT_EQ(MemoryManager_TotalBytes(), bytes + 1300) << "pool blocks are not counted";
    EXPECT_EQ(MemoryManager_HeapBlockCount(), blocks + 2);
    MemoryManager_Free(a);
    EXPECT_EQ(MemoryManager_TotalBytes(), bytes + 300);
    MemoryManager_Free(b);
    MemoryManager_Free(pooled);
    EXPECT_EQ(MemoryManager_TotalBytes(), bytes);
    EXPECT_EQ(MemoryManager_HeapBlockCount(), blocks);
}

TEST_F(MemoryManagerTest, DumpMemoryWritesTheHeapTotalInDecimalAndHex)
{
    void* block = MemoryManager_Alloc(1000, kTag, 1, false);
    uint64_t total = MemoryManager_TotalBytes();
    char expected[96];
    // The hex form is padded to eight digits, so a total of 1000 would print as 1000(0x000003e8).
    // The total is read after the allocation, since the dump reports the live value.
    std::snprintf(expected, sizeof expected, "Total memory used = %llu(0x%08llx) bytes\n",
                  static_cast<unsigned long long>(total), static_cast<unsigned long long>(total));
    testing::internal::CaptureStdout();
    MemoryManager_DumpMemory();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected) << "the total goes to the debug console";
    MemoryManager_Free(block);
}

TEST_F(MemoryManagerTest, ReAllocOfNullAllocatesZeroedBytes)
{
    EXPECT_EQ(MemoryManager_ReAlloc(nullptr, 0, kTag, 1), nullptr);
    // The three sizes take different routes: 5 goes to the 8-byte pool, 200 to the 256-byte pool
    // and 5000 to the heap. ReAlloc has no clear flag, so zeroed memory is part of its contract on
    // each route.
    for (size_t size : {size_t{5}, size_t{200}, size_t{5000}}) {
        void* p = MemoryManager_ReAlloc(nullptr, size, kTag, 1);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(AllBytesAre(p, size, 0)) << size << " new bytes read as zero";
        MemoryManager_Free(p);
    }
}

TEST_F(MemoryManagerTest, ReAllocNeverShrinksAndGrowsInPlaceWithinTheCapacity)
{
    void* p = MemoryManager_Alloc(5, kTag, 1, true);
    // The C library's realloc may free the block when the size is 0. Here the pointer stays valid
    // and still has to be freed by the caller.
    EXPECT_EQ(MemoryManager_ReAlloc(p, 0, kTag, 1), p) << "size 0 keeps the block";
    EXPECT_EQ(MemoryManager_ReAlloc(p, 8, kTag, 1), p) << "a 5-byte block of the 8 pool grows in place to 8";
    MemoryManager_Free(p);

    // A heap block's capacity is the size it was requested with, so both 10 and 3000 fit and the
    // address stays the same.
    void* heap = MemoryManager_Alloc(3000, kTag, 1, false);
    EXPECT_EQ(MemoryManager_ReAlloc(heap, 10, kTag, 1), heap) << "a heap block is not shrunk";
    EXPECT_EQ(MemoryManager_ReAlloc(heap, 3000, kTag, 1), heap);
    MemoryManager_Free(heap);
}

TEST_F(MemoryManagerTest, ReAllocAcrossPoolsAndHeapKeepsTheOldBytesAndZeroesTheRest)
{
    struct Case {
        size_t from;
        size_t to;
        size_t capacity;  // bytes carried over: the old block's capacity
        int toPool;
    };
    // A pool block carries its whole element over, whatever was asked for: a 200-byte request
    // fills a 256-byte element, so 256 bytes move and bytes 256 to 999 of the new block must be
    // zero. A heap block carries its requested size: from 300 to 16384, 300 bytes move and 16084
    // are zeroed.
    const Case cases[] = {
        {5, 9, 8, 16},             // 8 pool -> 16 pool
        {8, 100, 8, 128},          // 8 pool -> 128 pool
        {200, 1000, 256, 0},       // 256 pool -> heap
        {300, 16384, 300, 16384},  // heap -> 16384 pool
        {16384, 20000, 16384, 0},  // 16384 pool -> heap
        {1000, 5000, 1000, 0},     // heap -> heap
    };
    for (const Case& c : cases) {
        auto* old = static_cast<unsigned char*>(MemoryManager_Alloc(c.from, kTag, 1, false));
        // The pattern runs 1, 8, 15 and so on. Because 7 is odd, 256 neighbouring bytes all
        // differ, so a copy shifted by a few bytes would be noticed.
        for (size_t i = 0; i < c.capacity; ++i) old[i] = static_cast<unsigned char>(i * 7 + 1);
        auto* grown = static_cast<unsigned char*>(MemoryManager_ReAlloc(old, c.to, kTag, 1));
        ASSERT_NE(grown, nullptr);
        // The reallocation has already given up old, so from here on its address may be compared
        // but its bytes must not be read.
        EXPECT_NE(grown, old) << c.from << " -> " << c.to << " bytes needs a new block";
        EXPECT_EQ(PoolOf(grown), c.toPool) << c.from << " -> " << c.to << " bytes";
        bool kept = true;
        for (size_t i = 0; i < c.capacity; ++i) kept = kept && grown[i] == static_cast<unsigned char>(i * 7 + 1);
        EXPECT_TRUE(kept) << "the old block's " << c.capacity << " bytes are carried over (" << c.from << " -> "
                          << c.to << ")";
        EXPECT_TRUE(AllBytesAre(grown + c.capacity, c.to - c.capacity, 0))
            << "the bytes beyond the old contents are zero (" << c.from << " -> " << c.to << ")";
        MemoryManager_Free(grown);
    }
}

TEST_F(MemoryManagerTest, ReAllocFreesTheOldPoolBlock)
{
    void* old = MemoryManager_Alloc(8, kTag, 1, false);
    // 64 bytes come from a different pool, so the one change this makes to the 8-byte pool is the
    // return of old.
    void* grown = MemoryManager_ReAlloc(old, 64, kTag, 1);
    void* next = MemoryManager_Alloc(8, kTag, 1, false);
    EXPECT_EQ(next, old) << "the 8-byte block given up by the reallocation is the next one handed out";
    MemoryManager_Free(next);
    MemoryManager_Free(grown);
}

TEST_F(MemoryManagerTest, ReAllocBeyondTheLimitLeavesTheOldBlockValid)
{
    auto* p = static_cast<unsigned char*>(MemoryManager_Alloc(1000, kTag, 1, false));
    std::memset(p, 0x5A, 1000);
    // Null reports the failure and the caller still owns p. Code that overwrites its only pointer
    // with the result would lose the block.
    EXPECT_EQ(MemoryManager_ReAlloc(p, MemoryManager_MaxSize + 1, kTag, 1), nullptr);
    EXPECT_TRUE(MemoryManager_IsAllocated(p));
    EXPECT_TRUE(AllBytesAre(p, 1000, 0x5A));
    MemoryManager_Free(p);
}

// ReAlloc answers an impossible size with null, whereas SetLength raises an error that ends the
// program, here with exit code -1. Callers of SetLength therefore have no null result to test for.
TEST_F(MemoryManagerTest, SetLengthBeyondTheLimitEndsAsOutOfMemory)
{
    void* p = MemoryManager_Alloc(100, kTag, 1, false);
    EndingErrorCapture capture;
    auto error = capture.Run([&] { MemoryManager_SetLength(&p, SIZE_MAX, kTag, 1); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->exitCode, -1);
    EXPECT_NE(std::string(error->what()).find("Out of Memory allocating"), std::string::npos) << error->what();
    MemoryManager_Free(p);
}

TEST_F(MemoryManagerTest, SetLengthStoresTheGrownBlockInTheVariable)
{
    int* values = nullptr;
    MemoryManager_SetLength(&values, 4 * sizeof(int), kTag, 1);
    ASSERT_NE(values, nullptr);
    values[3] = 42;
    // The array grows from 16 bytes, a pool block, to 4000 bytes, a heap block. The block has to
    // move, so the new address must be written back through the pointer to the variable. Element
    // 999 is the last one and lies in the zeroed part.
    MemoryManager_SetLength(&values, 1000 * sizeof(int), kTag, 1);
    EXPECT_EQ(values[3], 42);
    EXPECT_EQ(values[999], 0);
    MemoryManager_Free(values);
}

TEST_F(MemoryManagerTest, ReAllocOfAForeignPointerIsAnErrorThatReleasesTheLock)
{
    // The pointer passed below lies in the middle of this buffer, so the bytes in front of it,
    // where a heap header would sit, belong to the buffer too.
    std::vector<unsigned char> foreign(64, 1);
    EndingErrorCapture capture;
    testing::internal::CaptureStdout();
    auto error = capture.Run([&] { MemoryManager_ReAlloc(foreign.data() + 32, 100, kTag, 1); });
    std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(error.has_value()) << "reallocating memory the manager never handed out is a fault";
    EXPECT_EQ(console, "Why are we reallocing a block that we didn't alloc?!\n");

    std::atomic<bool> allocated{false};
    // Another thread has to try this, since a lock that lets its holder in again would not stop
    // the thread that raised the error. If the lock were still held, the join below would wait
    // forever.
    std::thread other([&] {
        void* p = MemoryManager_Alloc(24, kTag, 1, false);
        allocated = p != nullptr;
        MemoryManager_Free(p);
    });
    other.join();
    EXPECT_TRUE(allocated) << "another thread can still allocate: the lock was released";
}

TEST_F(MemoryManagerTest, BytesThatLookLikeAHeapHeaderAreNotTakenForOne)
{
    // A foreign buffer whose words happen to read {size, guard, guard, 0}.
    alignas(16) uint32_t forged[8] = {64, 0xDEADC0DE, 0xBAADB00B, 0, 0, 0, 0, 0};
    // forged[4] sits right behind four words that match the header of a 64-byte block. The answer
    // must still be false, so matching header words cannot be enough to recognise a block.
    EXPECT_FALSE(MemoryManager_IsAllocated(&forged[4]));
    EXPECT_FALSE(MemoryManager_IsAllocated(&forged[0])) << "asking about a pointer reads nothing before it";

    void* heap = MemoryManager_Alloc(500, kTag, 1, false);
    EXPECT_TRUE(MemoryManager_IsAllocated(heap));
    EXPECT_FALSE(MemoryManager_IsAllocated(static_cast<char*>(heap) + 16)) << "an inner pointer is no block";
    MemoryManager_Free(heap);
    EXPECT_FALSE(MemoryManager_IsAllocated(heap)) << "a freed heap block is no longer recognised";
}

TEST_F(MemoryManagerTest, ManyHeapBlocksFreedInScrambledOrderStayRecognisedUntilFreed)
{
    std::vector<void*> blocks;
    // The sizes run from 300 to 306, above the 256-byte pool, so all 3000 blocks come from the
    // heap and are subject to IsAllocated.
    for (int i = 0; i < 3000; ++i) blocks.push_back(MemoryManager_Alloc(300 + static_cast<size_t>(i % 7), kTag, 1, false));
    // Free every third block, walking with a stride that scrambles the order.
    std::vector<bool> freed(blocks.size(), false);
    // The walk visits 0, 1237, 2474, 711 and so on. 1237 shares no factor with 3000, so the 1000
    // steps reach 1000 different blocks and leave 2000 live ones to check.
    for (size_t k = 0, i = 0; k < blocks.size() / 3; ++k, i = (i + 1237) % blocks.size()) {
        if (freed[i]) continue;
        MemoryManager_Free(blocks[i]);
        freed[i] = true;
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (freed[i]) continue;
        if (!MemoryManager_IsAllocated(blocks[i])) {
            ADD_FAILURE() << "live heap block " << i << " is no longer recognised";
            // One report is enough; a broken lookup could otherwise print up to 2000 of them.
            break;
        }
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (!freed[i]) MemoryManager_Free(blocks[i]);
    }
}

TEST_F(MemoryManagerTest, HeapBlockCarriesItsSizeAndGuardWords)
{
    void* p = MemoryManager_Alloc(777, kTag, 1, false);
    uint32_t header[4];
    // The header is the 16 bytes directly in front of the pointer the caller holds. Copying them
    // out reads the words without casting the block's address to another type.
    std::memcpy(header, static_cast<char*>(p) - sizeof header, sizeof header);
    EXPECT_EQ(header[0], 777u);
    EXPECT_EQ(header[1], 0xDEADC0DEu);
    EXPECT_EQ(header[2], 0xBAADB00Bu);
    EXPECT_EQ(header[3], 0u);
    MemoryManager_Free(p);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__, while clang answers through __has_feature. The clang check is
// nested because a compiler without __has_feature could not parse its call, even behind a defined
// test in the same condition.
#define ZB_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZB_TEST_ASAN 1
#endif
#endif
#if defined(ZB_TEST_ASAN)
// The sanitizer runtime's count (its header is not installed with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// The bytes the C library's allocator holds for the program right now.
size_t CLibraryBytesInUse()
{
#if defined(ZB_TEST_ASAN)
    // With the sanitizer, malloc is replaced by its own allocator, so the C library's statistics
    // would not show these blocks.
    return __sanitizer_get_current_allocated_bytes();
#else
    // The uordblks field leaves out blocks that the C library maps on their own, so a block
    // measured this way must stay below that size.
    return mallinfo2().uordblks;
#endif
}

TEST_F(MemoryManagerTest, FreeReleasesMemoryOfTheCLibraryAllocator)
{
    // Below the size the C library maps on its own, so the block is counted
    // among the bytes in use.
    constexpr size_t kSize = 64 * 1024;
    const uint64_t managed = MemoryManager_TotalBytes();
    void* fromC = std::malloc(kSize);
    ASSERT_NE(fromC, nullptr);
    // Read after the malloc, so that the difference below reflects the release and not the
    // allocation.
    const size_t held = CLibraryBytesInUse();
    MemoryManager_Free(fromC);
    // The drop may exceed the requested size, because the allocator's own overhead for the block
    // can be released with it.
    EXPECT_GE(held - CLibraryBytesInUse(), kSize) << "the block went back to the C library";
    EXPECT_EQ(MemoryManager_TotalBytes(), managed) << "a block the manager never counted is not taken off its total";
}

TEST_F(MemoryManagerTest, ThreadsAllocateAndFreeConcurrently)
{
    std::atomic<int> damaged{0};
    auto work = [&](int seed) {
        std::vector<unsigned char*> held;
        for (int i = 0; i < 2000; ++i) {
            // Sizes run from 1 to 600, so the threads use the pools up to 256 bytes as well as the
            // heap. Seed 1 starts with 132, 149, 166.
            size_t size = static_cast<size_t>((seed * 131 + i * 17) % 600 + 1);
            auto* p = static_cast<unsigned char*>(MemoryManager_Alloc(size, kTag, 1, false));
            std::memset(p, seed, size);
            held.push_back(p);
            // Up to 50 blocks are kept, so a block stays in use while the other threads allocate.
            // Handing it to a second thread in that time could overwrite its first byte with
            // another seed, which is what the check looks for.
            if (held.size() > 50) {
                unsigned char* q = held.front();
                if (q[0] != static_cast<unsigned char>(seed)) ++damaged;
                MemoryManager_Free(q);
                held.erase(held.begin());
            }
        }
        for (unsigned char* q : held) MemoryManager_Free(q);
    };
    std::vector<std::thread> threads;
    for (int t = 1; t <= 4; ++t) threads.emplace_back(work, t);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(damaged, 0) << "no block was handed to two threads at once";
}

TEST_F(MemoryManagerTest, PoolPagesAreEnteredInThePageTable)
{
    const int before = MemoryManager_PageTableCount();
    std::vector<void*> blocks;
    // Earlier tests may have left the pool free blocks: take them all, then
    // the one that needs a new page (a page holds 4095 blocks of 128 bytes).
    // The bound only stops a pool that never grows.
    while (MemoryManager_PageTableCount() == before && blocks.size() < 200000) {
        blocks.push_back(MemoryManager_Alloc(128, kTag, 1, false));
    }
    EXPECT_GT(MemoryManager_PageTableCount(), before) << blocks.size() << " blocks of 128 bytes entered no new page";
    // And a few from the new page, past its first.
    for (int i = 0; i < 100; ++i) blocks.push_back(MemoryManager_Alloc(128, kTag, 1, false));
    // One slot beyond the entries has to stay free. The table test below shows the same rule: a
    // table of 16 grows when its 16th page is entered, not its 17th.
    EXPECT_GE(MemoryManager_PageTableCapacity(), MemoryManager_PageTableCount() + 1);
    for (void* p : blocks) {
        if (PoolOf(p) != 128) {
            ADD_FAILURE() << "a 128-byte block lies outside every page of the 128 pool";
            break;
        }
    }
    for (void* p : blocks) MemoryManager_Free(p);
}

// ---- Page table ----------------------------------------------------------------

TEST(MemoryPageTable, SixteenthPageGrowsTheTableToTwentyFour)
{
    MemoryPageTable table;
    table.Reset(16);
    // The bounds are plain numbers and nothing is read through them. Counting starts at 1 because
    // FindPage uses 0 to say that no page was found. The second argument is the page's last byte,
    // not the one after it.
    for (uintptr_t i = 1; i <= 15; ++i) table.Add(i * 0x10000, i * 0x10000 + 0xFFF);
    EXPECT_EQ(table.Capacity(), 16);
    table.Add(16 * 0x10000, 16 * 0x10000 + 0xFFF);
    EXPECT_EQ(table.Count(), 16);
    // 15 pages fit in a table of 16; the 16th makes it grow to 24, half as much again. The lookups
    // after it prove that the entries were carried into the new table.
    EXPECT_EQ(table.Capacity(), 24);
    for (uintptr_t i = 1; i <= 16; ++i) {
        EXPECT_EQ(table.FindPage(i * 0x10000 + 0x800), i * 0x10000) << "page " << i << " survives the growth";
    }
}

TEST(MemoryPageTable, FindsTheOwningPageOnlyInsideItsBounds)
{
    MemoryPageTable table;
    table.Reset(16);
    // Entered out of order: the table keeps them sorted.
    table.Add(0x30000, 0x30FFF);
    table.Add(0x10000, 0x10FFF);
    table.Add(0x20000, 0x20FFF);
    struct Case {
        uintptr_t p;
        uintptr_t page;
    };
    const Case cases[] = {
        {0x0FFFF, 0},        // before every page
        {0x10000, 0},        // a page's first byte is its header, never a block
        {0x10001, 0x10000},  // just after the first byte
        {0x10FFF, 0x10000},  // the last byte
        {0x11000, 0},        // just past the last byte
        {0x1FFFF, 0},        // between pages
        {0x20800, 0x20000},
        {0x30FFF, 0x30000},
        {0x31000, 0},  // after every page
    };
    for (const Case& c : cases) {
        EXPECT_EQ(table.FindPage(c.p), c.page) << std::hex << "pointer 0x" << c.p;
    }
}

// ---- Pools -------------------------------------------------------------------

// A pool that gives its pages back when the test ends.
template <int ElementSize, int PageBytes>
struct ScopedPool {
    CBucket<ElementSize, PageBytes, false> pool;
    ScopedPool() = default;
    // Copying is ruled out because two copies could both give back the same pages in their
    // destructors.
    ScopedPool(const ScopedPool&) = delete;
    ScopedPool& operator=(const ScopedPool&) = delete;
    ~ScopedPool() { pool.ReleasePages(); }
};

TEST(CBucket, PageHoldsItsBlockCountAndTheNextAllocationAddsAPage)
{
    ScopedPool<8, 131072> poolScope;
    auto& pool = poolScope.pool;
    // A page of 131072 bytes has room for 16384 elements of 8 bytes, and the room of one of them
    // goes to the page's header.
    EXPECT_EQ(pool.kBlocksPerPage, 16383);
    std::vector<void*> blocks;
    for (int i = 0; i < 16383; ++i) blocks.push_back(pool.Alloc(false));
    EXPECT_EQ(pool.PageCount(), 1);
    EXPECT_EQ(pool.FreeCount(), 0);
    EXPECT_EQ(pool.UsedCount(), 16383);
    blocks.push_back(pool.Alloc(false));
    EXPECT_EQ(pool.PageCount(), 2) << "the 16384th block of the 8 pool needs a second page";
    for (void* p : blocks) EXPECT_TRUE(pool.Free(p));
    EXPECT_EQ(pool.UsedCount(), 0);
    // Freed blocks go back to the pool and not to the system: both pages stay, with 2 * 16383 =
    // 32766 free blocks, until ReleasePages is called.
    EXPECT_EQ(pool.FreeCount(), 2 * 16383);
    // The destructor of ScopedPool releases the pages again afterwards, so ReleasePages must also
    // work on a pool that has none left.
    pool.ReleasePages();
    EXPECT_EQ(pool.PageCount(), 0);
    EXPECT_EQ(pool.FreeCount(), 0);
}

TEST(CBucket, FreshPageHandsOutAlignedBlocksFromTheTopDown)
{
    ScopedPool<16384, 262144> poolScope;
    auto& pool = poolScope.pool;
    EXPECT_EQ(pool.kBlocksPerPage, 15);
    auto* first = static_cast<unsigned char*>(pool.Alloc(false));
    auto* second = static_cast<unsigned char*>(pool.Alloc(false));
    EXPECT_EQ(first - second, 16384) << "blocks follow each other without gaps, handed out downward";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16384, 0u);
    // The first pointer-sized bytes are left out, because a free block keeps its link to the next
    // free one there.
    EXPECT_TRUE(AllBytesAre(second + sizeof(void*), 16384 - sizeof(void*), 0x78)) << "a new page is filled with 0x78";
    pool.Free(first);
    pool.Free(second);
}

// A new page's blocks are written only as they are handed out, so the system
// maps in the memory a pool has used, not whole pages of it.
TEST(CBucket, ANewPageMapsInOnlyTheBlocksHandedOut)
{
    constexpr int kElement = 4096;
    // The page's memory is not yet mapped in, as in a process of its own:
    // the C library may hand out heap memory an earlier test freed, still
    // mapped in, unless its free memory goes back to the system first.
    malloc_trim(0);
    // The page spans 1024 * 4096 bytes, or 4 MiB, and holds 1023 blocks. Touching all of them
    // would map in far more than the bound below allows.
    ScopedPool<kElement, 1024 * kElement> poolScope;
    auto& pool = poolScope.pool;
    auto* top = static_cast<unsigned char*>(pool.Alloc(false));
    auto* next = static_cast<unsigned char*>(pool.Alloc(true));
    EXPECT_EQ(top - next, kElement);
    EXPECT_TRUE(AllBytesAre(next, kElement, 0)) << "cleared when asked";
    const long systemPage = sysconf(_SC_PAGESIZE);
    // Blocks are handed out downward, so top is the highest one and the lowest lies 1022 elements
    // below it.
    const auto low = reinterpret_cast<uintptr_t>(top - static_cast<ptrdiff_t>(pool.kBlocksPerPage - 1) * kElement);
    // mincore accepts only a start address on a system page boundary, so the range is rounded down
    // to one. It fills one byte for each system page, which is why the vector's length is rounded
    // up.
    const uintptr_t start = low & ~static_cast<uintptr_t>(systemPage - 1);
    const size_t length = reinterpret_cast<uintptr_t>(top) + kElement - start;
    std::vector<unsigned char> resident((length + static_cast<size_t>(systemPage) - 1) / static_cast<size_t>(systemPage));
    ASSERT_EQ(mincore(reinterpret_cast<void*>(start), length, resident.data()), 0);
    size_t mapped = 0;
    for (unsigned char page : resident) mapped += page & 1;
    // Where system pages are 4096 bytes, the two blocks cover two of them, and the limit of 4
    // leaves a little room at the edges.
    EXPECT_LE(mapped, 4u) << "of " << resident.size() << " pages, two blocks' worth used";
    pool.Free(top);
    pool.Free(next);
    EXPECT_EQ(pool.Alloc(false), next) << "the last block given back is the first handed out again";
}

TEST(CBucket, UnregisteredPoolRefusesBlocksOutsideItsPages)
{
    ScopedPool<16, 4096> poolScope;
    auto& pool = poolScope.pool;
    ScopedPool<16, 4096> otherScope;
    auto& other = otherScope.pool;
    void* mine = pool.Alloc(false);
    void* theirs = other.Alloc(false);
    alignas(16) unsigned char outside[16];
    // Both pools have the same element size, so the block's address is all that tells them apart.
    // Free reports a refusal through its result, and the block stays with its owner.
    EXPECT_FALSE(pool.Free(theirs));
    EXPECT_FALSE(pool.Free(outside));
    EXPECT_EQ(pool.UsedCount(), 1) << "a refused block changes no count";
    EXPECT_TRUE(pool.Free(mine));
    EXPECT_TRUE(other.Free(theirs));
}

TEST(CBucket, CheckFreeListStopsOnABlockOutsideEveryPage)
{
    ScopedPool<16, 4096> poolScope;
    auto& pool = poolScope.pool;
    void* block = pool.Alloc(false);
    pool.CheckFreeList();  // a sound list passes
    alignas(16) static unsigned char outside[16];
    ASSERT_TRUE(pool.Free(block));
    // A free block holds the link to the next free one in its first bytes. The link is saved here
    // and put back after the check, so the pool is torn down with a sound list.
    void* link = *static_cast<void**>(block);
    *static_cast<void**>(block) = outside;  // a stray write over the free link
    EndingErrorCapture capture;
    auto error = capture.Run([&] { pool.CheckFreeList(); });
    EXPECT_TRUE(error.has_value()) << "a corrupt free list ends the program";
    *static_cast<void**>(block) = link;
}

}  // namespace

namespace {

// IsBlock accepts pool and heap blocks alike, while IsAllocated knows heap blocks only. It wants
// the exact start of a block: the 40-byte request gets a 64-byte element, and an address 8 bytes
// into it is refused.
TEST_F(MemoryManagerTest, IsBlockTellsBlockStartsFromOtherPointers)
{
    auto* pooled = static_cast<char*>(MemoryManager_Alloc(40, kTag, 1, false));
    auto* heap = static_cast<char*>(MemoryManager_Alloc(4000, kTag, 1, false));
    char foreign[32] = {};
    EXPECT_TRUE(MemoryManager_IsBlock(pooled));
    EXPECT_FALSE(MemoryManager_IsBlock(pooled + 8)) << "inside a 64-byte pool block";
    EXPECT_TRUE(MemoryManager_IsBlock(heap));
    EXPECT_FALSE(MemoryManager_IsBlock(heap + 64)) << "inside a heap block";
    EXPECT_FALSE(MemoryManager_IsBlock(foreign));
    EXPECT_FALSE(MemoryManager_IsBlock(nullptr));
    MemoryManager_Free(pooled);
    MemoryManager_Free(heap);
}

}  // namespace

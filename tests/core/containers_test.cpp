/*
 * Drives the growable arrays, slot array, pointer list, hash table and linked list through their
 * public calls and checks lengths, order and ownership. The fixture initialises the memory manager
 * before each test body, since the text copies and raw blocks come from it. Ownership is observed
 * in two ways: Tracked objects raise a counter when they are destroyed, and raw blocks show up in
 * MemoryManager_TotalBytes or in a pool address that is handed out again. Each counter is a local
 * declared ahead of the container, so it outlives the objects that write to it.
 */
#include "runner/core/containers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class ContainersTest : public testing::Test {
protected:
    void SetUp() override { MemoryManager_Init(); }
};

// An object that records its destruction.
struct Tracked {
    // The counter is borrowed: the int must outlive the object, because the destructor writes
    // through the pointer.
    explicit Tracked(int* destroyedCount, int id = 0) : destroyed(destroyedCount), id(id) {}
    virtual ~Tracked() { ++*destroyed; }
    int* destroyed;
    int id;
};

// Returns a terminated copy that the caller owns. It comes from the memory manager, so
// cARRAY_MEMORY or MemoryManager_Free can release it.
char* CopyText(const char* text)
{
    // The extra byte holds the terminator: "obj_player" has 10 characters and asks for 11 bytes.
    size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MemoryManager_Alloc(n, "tests/core/containers_test", __LINE__, false));
    std::memcpy(copy, text, n);
    return copy;
}

TEST_F(ContainersTest, StructureArrayShrinkThenGrowBringsBackTheDroppedEntries)
{
    for (int entries : {4, 100}) {  // a pool block and a heap block
        cARRAY_STRUCTURE<int> array;
        array.SetLength(entries);
        for (int i = 0; i < entries; ++i) array.Set(i, 10 + i);
        // Shrinking must keep the block and its bytes, because growing back to the old length
        // expects entry 2 to hold 12 again.
        array.SetLength(2);
        EXPECT_EQ(array.GetLength(), 2);
        EXPECT_EQ(array.Get(2), nullptr) << "an entry past the length is out of reach";
        array.SetLength(entries);
        EXPECT_EQ(*array.Get(2), 12) << "entry 2 of " << entries << " comes back unchanged";
        EXPECT_EQ(*array.Get(entries - 1), 10 + entries - 1);
        // Asks for 1200 or 30000 entries, so the old ones have to be carried over and the new tail
        // has to read as zero.
        array.SetLength(entries * 300);
        EXPECT_EQ(*array.Get(entries - 1), 10 + entries - 1) << "growing into a new block keeps the entries";
        EXPECT_EQ(*array.Get(entries * 300 - 1), 0) << "entries the block never held read as zero";
    }
}

TEST_F(ContainersTest, ArraysRefuseNegativeLengthsAndOutOfRangeIndices)
{
    cARRAY_STRUCTURE<int> array;
    array.SetLength(3);
    array.SetLength(-1);
    EXPECT_EQ(array.GetLength(), 3) << "a negative length changes nothing";
    // Index 3 equals the length and is the first one out of range; -1 tests the lower side.
    EXPECT_FALSE(array.Set(3, 1));
    EXPECT_FALSE(array.Set(-1, 1));
    EXPECT_FALSE(array.Insert(5, 1)) << "inserting past the end is refused";
    EXPECT_FALSE(array.Delete(3));
    EXPECT_EQ(array.GetLength(), 3);
}

TEST_F(ContainersTest, ClassArrayGrowsWithNullEntriesAndDeletesEachItemOnce)
{
    int destroyed = 0;
    cARRAY_CLASS<Tracked> array;
    array.SetLength(3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(array.Get(i), nullptr) << "new entry " << i << " is null";
    for (int i = 0; i < 3; ++i) array.Set(i, new Tracked(&destroyed, i));
    // Unlike the structure array, this one gives up its entries at length 0: the objects are
    // deleted and Items() turns null.
    array.SetLength(0);
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(array.GetLength(), 0);
    EXPECT_EQ(array.Items(), nullptr);
    array.SetLength(0);
    EXPECT_EQ(destroyed, 3) << "a second length 0 destroys nothing";
}

TEST_F(ContainersTest, ClassArrayInsertMovesUpAndDeleteMovesDown)
{
    int destroyed = 0;
    {
        cARRAY_CLASS<Tracked> array;
        auto* a = new Tracked(&destroyed, 1);
        auto* b = new Tracked(&destroyed, 2);
        auto* c = new Tracked(&destroyed, 3);
        ASSERT_TRUE(array.Insert(0, a));
        ASSERT_TRUE(array.Insert(1, c));
        // Pushes c from 1 to 2, so the order becomes a, b, c although c went in before b.
        ASSERT_TRUE(array.Insert(1, b));
        ASSERT_EQ(array.GetLength(), 3);
        EXPECT_EQ(array.Get(0), a);
        EXPECT_EQ(array.Get(1), b);
        EXPECT_EQ(array.Get(2), c);

        // Deletes a and moves b and c down. Slot 2 must become null, or c would sit in two slots
        // and be deleted twice by the destructor.
        ASSERT_TRUE(array.Delete(0));
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(array.GetLength(), 3) << "deleting keeps the length";
        EXPECT_EQ(array.Get(0), b);
        EXPECT_EQ(array.Get(1), c);
        EXPECT_EQ(array.Get(2), nullptr) << "the last slot is emptied";
    }
    EXPECT_EQ(destroyed, 3) << "the destructor deletes the remaining items";
}

TEST_F(ContainersTest, NoDeleteArrayLeavesItsItemsAlone)
{
    int destroyed = 0;
    // Lives on the stack, so the array must not delete it, neither on the shrink nor in its
    // destructor.
    Tracked item(&destroyed);
    {
        cARRAY_CLASS_NO_DELETE<Tracked> array;
        array.SetLength(2);
        array.Set(0, &item);
        array.SetLength(0);
        EXPECT_EQ(array.GetLength(), 0);
    }
    EXPECT_EQ(destroyed, 0);
}

TEST_F(ContainersTest, MemoryArrayFreesItsBlocksAndLeavesForeignPointers)
{
    static const char kInData[] = "name inside the game data";
    char* heapBuffer = static_cast<char*>(MemoryManager_Alloc(600, "tests/core/containers_test", __LINE__, true));
    // Offset 40 gives a pointer into a live block, not to its start, so the array must leave it
    // alone.
    std::strcpy(heapBuffer + 40, "name inside a loaded block");
    // Read after heapBuffer is allocated and before the two copies, so the buffer that stays alive
    // is part of the baseline.
    uint64_t bytesBefore = MemoryManager_TotalBytes();

    char* small = CopyText("obj_player");  // a pool block
    std::string longName(400, 'x');
    char* large = CopyText(longName.c_str());  // a heap block
    {
        cARRAY_MEMORY<char> names;
        names.SetLength(5);
        names.Set(0, small);
        names.Set(1, const_cast<char*>(kInData));
        names.Set(2, large);
        names.Set(3, heapBuffer + 40);
        names.SetLength(0);
    }
    EXPECT_EQ(MemoryManager_TotalBytes(), bytesBefore) << "the 400-byte name copy was freed";
    // Requests the size that "obj_player" needed, so this expects the pool to hand out the block
    // it just got back.
    char* next = static_cast<char*>(MemoryManager_Alloc(11, "tests/core/containers_test", __LINE__, false));
    EXPECT_EQ(next, small) << "the small name copy went back to its pool";
    EXPECT_STREQ(heapBuffer + 40, "name inside a loaded block") << "a pointer into another block is not freed";
    // next has the address of small, so this one call releases it; freeing small as well would be
    // a double free.
    MemoryManager_Free(next);
    MemoryManager_Free(heapBuffer);
}

TEST_F(ContainersTest, MemoryArrayDeleteFreesOneEntryAndMovesTheRestDown)
{
    cARRAY_MEMORY<char> names;
    names.Insert(0, CopyText("a"));
    names.Insert(1, CopyText("b"));
    names.Insert(2, CopyText("c"));
    // Slot 2 must be emptied after c moves to 1, or two entries would own one block.
    ASSERT_TRUE(names.Delete(1));
    EXPECT_STREQ(names.Get(0), "a");
    EXPECT_STREQ(names.Get(1), "c");
    EXPECT_EQ(names.Get(2), nullptr);
}

TEST_F(ContainersTest, SlotArrayAddReusesTheFirstEmptySlotAndGrowsByItsStep)
{
    int items[8] = {};
    // Room for 2 and a step of 3: the third Add raises the capacity from 2 to 5.
    cSLOT_ARRAY<int> slots(2, 3);
    EXPECT_EQ(slots.Add(&items[0]), 0);
    EXPECT_EQ(slots.Add(&items[1]), 1);
    EXPECT_EQ(slots.GetCapacity(), 2);
    EXPECT_EQ(slots.Add(&items[2]), 2);
    EXPECT_EQ(slots.GetCapacity(), 5) << "a full slot array grows by its step";
    EXPECT_EQ(slots.GetUsed(), 3);

    slots.SetItem(1, nullptr);
    EXPECT_EQ(slots.Add(&items[3]), 1) << "the first empty slot below used is reused";
    EXPECT_EQ(slots.GetUsed(), 3);
    EXPECT_EQ(slots.GetItem(4), nullptr);
    EXPECT_EQ(slots.GetItem(5), nullptr) << "at the capacity";
    EXPECT_EQ(slots.GetItem(-1), nullptr);
}

TEST_F(ContainersTest, SlotArraySetItemBeyondTheCapacityGrowsInsteadOfOverrunning)
{
    int item = 0;
    cSLOT_ARRAY<int> slots(8, 4);
    EXPECT_TRUE(slots.SetItem(3, &item));
    // Used is one past the highest slot written, not the number of filled slots: a single item in
    // slot 3 gives 4.
    EXPECT_EQ(slots.GetUsed(), 4);
    EXPECT_TRUE(slots.SetItem(40, &item)) << "a slot index read from the game data may lie beyond the room";
    // Steps of 4 from 8 would reach 44; the expected capacity is index + 1 instead.
    EXPECT_EQ(slots.GetCapacity(), 41);
    EXPECT_EQ(slots.GetUsed(), 41);
    EXPECT_EQ(slots.GetItem(40), &item);
    EXPECT_EQ(slots.GetItem(20), nullptr);
    EXPECT_FALSE(slots.SetItem(-2, &item));
    slots.SetLength(0);
    EXPECT_EQ(slots.GetCapacity(), 0);
    EXPECT_EQ(slots.GetUsed(), 0);
}

TEST_F(ContainersTest, ListDoublesWhenThe33rdPointerIsAdded)
{
    std::vector<int> values(40);
    List<int> list;
    EXPECT_EQ(list.GetCapacity(), 32);
    for (int i = 0; i < 32; ++i) list.Add(&values[static_cast<size_t>(i)]);
    EXPECT_EQ(list.GetCapacity(), 32);
    list.Add(&values[32]);
    EXPECT_EQ(list.GetCapacity(), 64);
    EXPECT_EQ(list.GetCount(), 33);
    EXPECT_EQ(list.Get(0), &values[0]);
    EXPECT_EQ(list.Get(32), &values[32]);
    // Index 33 lies inside the capacity of 64 but equals the count, so it reads as null.
    EXPECT_EQ(list.Get(33), nullptr);
    EXPECT_EQ(list.Get(-1), nullptr);
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.Get(0), nullptr);
}

// Collects the ids in visiting order. Done is tested before the value is read, so an empty table
// gives an empty list and no null is dereferenced.
std::vector<int> IterateIds(const CHash<Tracked>& hash)
{
    std::vector<int> ids;
    CHashIterator<Tracked> it;
    for (Tracked* value = hash.Begin(it); !it.Done(); value = it.Next()) ids.push_back(value->id);
    return ids;
}

TEST_F(ContainersTest, HashIteratesBucketByBucketInInsertionOrderAndKeepsEqualKeys)
{
    int destroyed = 0;
    std::vector<Tracked> objects;
    // Without this a growing vector would copy its elements and destroy the old ones, raising the
    // counter though the table did nothing.
    objects.reserve(6);
    for (int id = 0; id < 6; ++id) objects.emplace_back(&destroyed, id);
    {
        // Four buckets give the mask 3: 5 & 3 = 1, 4 & 3 = 0, and -3 & 3 = 1 in two's complement.
        CHash<Tracked> hash(4);
        hash.Insert(5, &objects[0]);   // bucket 1
        hash.Insert(2, &objects[1]);   // bucket 2
        hash.Insert(1, &objects[2]);   // bucket 1
        hash.Insert(4, &objects[3]);   // bucket 0
        hash.Insert(5, &objects[4]);   // bucket 1, same key again
        hash.Insert(-3, &objects[5]);  // bucket 1 (key AND mask)
        EXPECT_EQ(hash.GetCount(), 6);
        // Bucket 0 holds id 3, bucket 1 ids 0, 2, 4 and 5, bucket 2 id 1; bucket 3 is empty and
        // gets skipped.
        EXPECT_EQ(IterateIds(hash), (std::vector<int>{3, 0, 2, 4, 5, 1}));
        EXPECT_EQ(hash.Find(5), &objects[0]) << "a look-up finds the first node of the key";

        EXPECT_TRUE(hash.Delete(5, CONTAINER_KEEP_VALUE));
        EXPECT_EQ(hash.Find(5), &objects[4]) << "the delete removed the first of the two";
        EXPECT_EQ(IterateIds(hash), (std::vector<int>{3, 2, 4, 5, 1}));
        EXPECT_FALSE(hash.Delete(7, CONTAINER_KEEP_VALUE));
        EXPECT_EQ(hash.GetCount(), 5);
    }
    EXPECT_EQ(destroyed, 0) << "the table does not own values unless told to";
}

TEST_F(ContainersTest, HashDisposesValuesByMode)
{
    int destroyed = 0;
    uint64_t bytes = MemoryManager_TotalBytes();
    CHash<Tracked> objects(8);
    objects.Insert(1, new Tracked(&destroyed));
    objects.Insert(2, new Tracked(&destroyed));
    // Key 9 shares a bucket with key 1 (9 & 7 = 1), so Clear has to follow a chain.
    objects.Insert(9, new Tracked(&destroyed));
    EXPECT_TRUE(objects.Delete(2, CONTAINER_DELETE_VALUE));
    EXPECT_EQ(destroyed, 1);
    objects.Clear(CONTAINER_DELETE_VALUE);
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(objects.GetCount(), 0);
    CHashIterator<Tracked> it;
    EXPECT_EQ(objects.Begin(it), nullptr);
    EXPECT_TRUE(it.Done());

    CHash<char> blocks(2);
    blocks.Insert(0, static_cast<char*>(MemoryManager_Alloc(1000, "tests/core/containers_test", __LINE__, false)));
    blocks.Insert(1, static_cast<char*>(MemoryManager_Alloc(2000, "tests/core/containers_test", __LINE__, false)));
    EXPECT_TRUE(blocks.Delete(1, 3));
    blocks.Clear(2);
    EXPECT_EQ(MemoryManager_TotalBytes(), bytes) << "modes 2 and 3 give the values back to the memory manager";
}

TEST_F(ContainersTest, LinkedListRemovesTheFirstNodeOfAnItemAndClearsByMode)
{
    int destroyed = 0;
    auto* a = new Tracked(&destroyed, 1);
    auto* b = new Tracked(&destroyed, 2);
    SLinkedList<Tracked> list;
    list.Add(a);
    list.Add(b);
    // a now sits in the first and the last node, so Remove has to pick one of them.
    list.Add(a);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_TRUE(list.Remove(a));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.First()->item, b);
    EXPECT_EQ(list.Last()->item, a);
    EXPECT_EQ(list.Last()->previous, list.First());
    EXPECT_TRUE(list.Remove(a));
    EXPECT_FALSE(list.Remove(a));
    EXPECT_TRUE(list.Contains(b));
    // The list again holds a and b once each; with a in it twice, the deleting Clear would destroy
    // a twice.
    list.Add(a);
    list.Clear(CONTAINER_DELETE_VALUE);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.First(), nullptr);
    EXPECT_EQ(list.Last(), nullptr);
}

}  // namespace

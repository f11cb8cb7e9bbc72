/*
 * Checks that script values written to a byte buffer read back unchanged and that malformed bytes
 * are refused. A stored value is a kind word followed by the payload its kind needs; an array
 * stores its row count, then for each row a length and the elements in the same form. The buffer
 * has one cursor, so values come back in the order they were written. Further tests bound the
 * memory a read may use and check who owns what was read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runner/script/arg_readers.h"
#include "runner/script/value_compare.h"
#include "runner/core/memory_manager.h"
#include "tests/script/value_helpers.h"
#include "tests/support/memory_buffer.h"

namespace {

void ExpectSame(const RValue& a, const RValue& b, const char* what)
{
    EXPECT_EQ(a.kind, b.kind) << what;
    if (RValue_Kind(a) != KIND_UNSET) {
        EXPECT_EQ(TextOf(a), TextOf(b)) << what;
    }
}

TEST(StoredValues, ScalarsReadBackAsWritten)
{
    Slot text;
    SetText(text, "Fase 12");
    int cell = 0;
    RValue ptr = RValue_MakeKind(KIND_PTR);
    ptr.ptr = &cell;
    // The string entry is a plain copy that borrows the slot's reference, so the slot must outlive
    // this array.
    const RValue values[] = {
        RValue_MakeReal(2.5),       RValue_MakeReal(1.0, KIND_BOOL), text.v,
        RValue_MakeInt32(-70000),   RValue_MakeInt64(INT64_MIN + 1), ptr,
        RValue_MakeKind(KIND_UNDEFINED), RValue_MakeKind(KIND_UNSET), RValue_MakeKind(KIND_NULL),
    };
    MemoryBuffer buffer;
    // The values go into one buffer back to back, so a read that takes too few or too many bytes
    // throws off those after it.
    for (const RValue& v : values) RValue_Serialise(&v, &buffer);
    for (const RValue& v : values) {
        Slot read;
        ASSERT_TRUE(RValue_Deserialise(read.get(), &buffer));
        ExpectSame(read.v, v, RValue_KindName(&v));
    }
    EXPECT_EQ(buffer.cursor, buffer.bytes.size()) << "everything written was read";
}

TEST(StoredValues, TheLayoutIsKindWordThenPayload)
{
    MemoryBuffer buffer;
    RValue i32 = RValue_MakeInt32(0x01020304);
    RValue_Serialise(&i32, &buffer);
    // Kind code 7 is int32, and both words are stored lowest byte first.
    const std::vector<uint8_t> expected = {7, 0, 0, 0, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(buffer.bytes, expected);

    // A kind word with a ds mark is stored alone.
    MemoryBuffer marked;
    RValue listIndex = RValue_MakeReal(3.0, KIND_NUMBER | KIND_FLAG_LIST);
    RValue_Serialise(&listIndex, &marked);
    EXPECT_EQ(marked.bytes.size(), 4u);
    Slot read;
    EXPECT_FALSE(RValue_Deserialise(read.get(), &marked)) << "a marked kind word lost its payload and is not read back";
}

TEST(StoredValues, ArraysKeepTheirRowsAndLengths)
{
    Slot a;
    Store(a, Index(0, 0), 1.0);
    Slot text;
    SetText(text, "x");
    RValue_AssignElement(a.get(), text.get(), Index(0, 1));
    // Row 1 made and emptied again: two rows of lengths 2 and 0.
    Store(a, Index(1, 0), 0.0);
    a.v.pRefArray->m_rows[1].m_length = 0;
    ASSERT_EQ(a.v.pRefArray->m_rowCount, 2);

    MemoryBuffer buffer;
    RValue_Serialise(a.get(), &buffer);
    Slot read;
    ASSERT_TRUE(RValue_Deserialise(read.get(), &buffer));
    ASSERT_EQ(read.v.kind, KIND_ARRAY);
    const SharedArray* array = read.v.pRefArray;
    // The owner must be the slot that was read into, since arrays name their owner by address.
    EXPECT_EQ(array->m_owner, read.get());
    ASSERT_EQ(array->m_rowCount, 2);
    EXPECT_EQ(array->m_rows[0].m_length, 2);
    EXPECT_EQ(array->m_rows[1].m_length, 0);
    EXPECT_EQ(DS_CompareValues(&array->m_rows[0].m_items[0], &a.v.pRefArray->m_rows[0].m_items[0], 0), 0);
    EXPECT_STREQ(RValue_GetString(&array->m_rows[0].m_items[1]), "x");
}

TEST(StoredValues, ASelfContainingArrayIsStoredInFiniteSpace)
{
    Slot a;
    Store(a, 0, 4.0);
    RValue_AssignElement(a.get(), a.get(), 1);
    MemoryBuffer buffer;
    RValue_Serialise(a.get(), &buffer);
    Slot read;
    ASSERT_TRUE(RValue_Deserialise(read.get(), &buffer));
    EXPECT_EQ(TextOf(read.v), "{ { 4,{  } },  }") << "the inner occurrence is stored as an empty array";
    // Drops the array's reference to itself. Without this the slot's own release would leave the
    // count at 1 and the array would not be freed.
    RValue_Release(&a.v.pRefArray->m_rows[0].m_items[1]);

    MemoryBuffer nullArray;
    RValue empty = RValue_MakeKind(KIND_ARRAY);
    RValue_Serialise(&empty, &nullArray);
    // Written twice, so the second read starts in the right place only if the first consumed
    // exactly what was stored.
    RValue_Serialise(&empty, &nullArray);
    for (int i = 0; i < 2; ++i) {
        Slot back;
        ASSERT_TRUE(RValue_Deserialise(back.get(), &nullArray)) << "a null array reads back in step";
        EXPECT_EQ(TextOf(back.v), "{  }");
    }
}

TEST(StoredValues, MalformedFormsAreRefused)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Some rows claim more than the bytes can back: three rows need 12 bytes of lengths where 8
    // remain, and a row of three elements needs 12 bytes of kind words where 8 remain. The
    // over-long row has the length 0x7d01, which is 32001.
    const Case cases[] = {
        {"empty", {}},
        {"cut inside the kind word", {2, 0}},
        {"array without a row count", {2, 0, 0, 0}},
        {"negative row count", {2, 0, 0, 0, 0xff, 0xff, 0xff, 0xff}},
        {"row count beyond any index", {2, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f}},
        {"row longer than a row can be", {2, 0, 0, 0, 1, 0, 0, 0, 0x01, 0x7d, 0, 0}},
        {"elements cut short", {2, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"number cut short", {0, 0, 0, 0, 1, 2, 3}},
        {"more rows than bytes left for their lengths", {2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"a row longer than the bytes left for its kind words", {2, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0}},
        {"the internal kind vec3", {4, 0, 0, 0}},
        {"the internal kind accessor", {11, 0, 0, 0}},
        {"the internal kind iterator", {14, 0, 0, 0}},
        {"a kind code past the table", {15, 0, 0, 0}},
        {"a number marked as a ds list", {0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f}},
        {"a string marked as a ds map", {1, 0, 0, 0x80, 'x', 0}},
        {"unset with a mark", {0xff, 0xff, 0xff, 0x40}},
    };
    for (const Case& c : cases) {
        MemoryBuffer buffer;
        buffer.bytes = c.bytes;
        Slot read;
        // The slot starts with a real string, so the check below shows that a refused read
        // replaces the old value with undefined.
        SetText(read, "previous");
        EXPECT_FALSE(RValue_Deserialise(read.get(), &buffer)) << c.what;
        EXPECT_EQ(read.v.kind, KIND_UNDEFINED) << c.what;
    }

    // Nesting deeper than any script builds.
    MemoryBuffer deep;
    // Each 12-byte group is an array of one row with one element, and the next group is that
    // element, so this nests 5000 levels in 60000 bytes.
    for (int i = 0; i < 5000; ++i) deep.bytes.insert(deep.bytes.end(), {2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    Slot read;
    EXPECT_FALSE(RValue_Deserialise(read.get(), &deep));
}

// Notes the heap's size at every read, so a test sees the most that reading
// had allocated.
class WatchedBuffer : public MemoryBuffer {
public:
    int32_t Read(int32_t type, RValue* out) override
    {
        // Sampled before the read is passed on, so the figure covers what was allocated up to this
        // point.
        peak = std::max(peak, MemoryManager_TotalBytes());
        return MemoryBuffer::Read(type, out);
    }
    uint64_t peak = 0;
};

TEST(StoredValues, ReadingAllocatesInProportionToTheInput)
{
    // Fifty nested arrays each claiming a row of 2000 elements, then 8100
    // bytes: enough to back any one row, not all of them. Bounding each count
    // alone by the bytes left would still allocate 50 x 2000 values.
    WatchedBuffer nested;
    // The bytes 0xd0 0x07 make 2000. Fifty headers of 12 bytes and 8100 zero bytes come to 8700,
    // so the limit checked below is 69600 bytes.
    for (int i = 0; i < 50; ++i) nested.bytes.insert(nested.bytes.end(), {2, 0, 0, 0, 1, 0, 0, 0, 0xd0, 0x07, 0, 0});
    nested.bytes.resize(nested.bytes.size() + 8100, 0);
    const uint64_t before = MemoryManager_TotalBytes();
    // Starting from the baseline keeps the unsigned difference below from wrapping.
    nested.peak = before;
    Slot read;
    EXPECT_FALSE(RValue_Deserialise(read.get(), &nested));
    EXPECT_LE(nested.peak - before, 8 * nested.bytes.size())
        << "reading " << nested.bytes.size() << " bytes had " << nested.peak - before << " bytes allocated";

    // A row backed by its elements reads as ever.
    WatchedBuffer backed;
    Slot row;
    for (int i = 0; i < 2000; ++i) Store(row, i, static_cast<double>(i));
    RValue_Serialise(row.get(), &backed);
    Slot back;
    ASSERT_TRUE(RValue_Deserialise(back.get(), &backed));
    EXPECT_EQ(back.v.pRefArray->m_rows[0].m_length, 2000);
}

TEST(StoredValues, APointerReadFromAFileIsNeverOwned)
{
    int cell = 0;
    RValue ptr = RValue_MakeKind(KIND_PTR);
    ptr.ptr = &cell;
    MemoryBuffer buffer;
    RValue_Serialise(&ptr, &buffer);
    RValue read = RValue_MakeKind(KIND_UNDEFINED);
    // Both flags are set beforehand to show that reading clears the owning one. If it stayed, the
    // release below would try to destroy cell, which is an int on the stack.
    read.flags = FLAG_OWNED_PTR | FLAG_WRITABLE;
    ASSERT_TRUE(RValue_Deserialise(&read, &buffer));
    EXPECT_EQ(read.ptr, &cell);
    EXPECT_EQ(read.flags, FLAG_WRITABLE) << "the other flags are left as they were";
    RValue_Release(&read);
}

}  // namespace

/*
 * Checks the reference-counted string records behind script strings, and the plain text helpers
 * beside them. Values share a record through its count, and a record lives until its last holder
 * releases it, so the tests follow counts as well as texts. Records made in different ways are
 * extended, joined and released through the same functions. The plain helpers return separate
 * blocks that the caller frees with VM_Free.
 */
#include "runner/script/shared_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/script/value_helpers.h"

namespace {

TEST(SharedString, ANullTextGivesAStringWithANullRecordText)
{
    Slot s;
    RValue_SetString(s.get(), nullptr);
    EXPECT_EQ(s.v.kind, KIND_STRING);
    ASSERT_NE(s.v.pRefString, nullptr);
    // A null text still gets a record, with length 0 and a null m_text. Code that has a record can
    // therefore not assume that it has a text.
    EXPECT_EQ(s.v.pRefString->m_text, nullptr);
    EXPECT_EQ(s.v.pRefString->m_length, 0);
    EXPECT_EQ(RValue_GetString(s.get()), nullptr);
}

TEST(SharedString, AssigningATextReleasesTheOldRecord)
{
    Slot slot;
    SetText(slot, "old");
    Slot other;
    RValue_Copy(other.get(), slot.get());
    ASSERT_EQ(RefCount(other.v), 2);

    // Sets a flag by hand so that the clearing checked below can be seen.
    slot.v.flags = FLAG_WRITABLE;
    SetText(slot, "new");
    EXPECT_EQ(RefCount(other.v), 1) << "the slot's old string lost its reference";
    EXPECT_STREQ(RValue_GetString(slot.get()), "new");
    EXPECT_EQ(slot.v.flags, 0u) << "RValue_SetString clears the flags";
    EXPECT_EQ(slot.v.pRefString->m_refCount, 1);

    // Assigning a slot its own text: the new record is made before the old one goes.
    SetText(other, RValue_GetString(other.get()));
    EXPECT_STREQ(RValue_GetString(other.get()), "old");
}

TEST(SharedString, CreateStringLeavesTheFlagsAndTheOldPayloadAlone)
{
    Slot s;
    s.v = RValue_MakeReal(1.0);
    s.v.flags = FLAG_ENUMERABLE;
    // Unlike RValue_SetString, this keeps the flags and does not release what the value held. The
    // old payload here is a number, which holds no reference.
    RValue_CreateString(s.get(), "fresh");
    EXPECT_EQ(s.v.flags, FLAG_ENUMERABLE);
    EXPECT_STREQ(RValue_GetString(s.get()), "fresh");
    EXPECT_EQ(s.v.pRefString->m_length, 5);
}

TEST(SharedString, AValueGivenAKeptRecordOutlivesIt)
{
    auto* kept = new SharedString("last error");
    Slot s;
    RValue_CopyStringRecord(s.get(), kept);
    // Drops the creator's reference. The value took its own one in RValue_CopyStringRecord, so the
    // record stays.
    kept->Release();
    EXPECT_STREQ(RValue_GetString(s.get()), "last error");
    EXPECT_EQ(s.v.pRefString->m_length, 10);
}

TEST(SharedString, ASizedRecordHasRoomForItsTextAndTheNul)
{
    // The int32_t argument picks the constructor that takes a size rather than a text.
    auto* record = new SharedString(int32_t{4});
    EXPECT_EQ(record->m_length, 4);
    // Copies four bytes and no NUL. The comparison below relies on the constructor having put one
    // after them.
    std::memcpy(record->m_text, "abcd", 4);
    EXPECT_STREQ(record->m_text, "abcd");
    EXPECT_EQ(SharedString_Release(record), nullptr);
}

// Every way a record is made can be extended by its sole holder, past the
// room of its block and on through repeated growth; the text, its length and
// its release stay right throughout.
TEST(SharedString, ASoleHolderExtendsARecordOfEveryOrigin)
{
    // One way of making a record, with the text it starts from. The functions in make capture
    // nothing, so they convert to plain function pointers.
    struct Origin {
        const char* name;
        SharedString* (*make)();
        std::string start;
    };
    const Origin origins[] = {
        {"an empty record with its text inside", [] { return SharedString_New(0); }, ""},
        {"a copy of a short text", [] { return SharedString_Copy("ab"); }, "ab"},
        {"a copy of a text longer than a small block",
         [] { return SharedString_Copy("0123456789012345678901234567890123456789012345678901234567890123456789"); },
         "0123456789012345678901234567890123456789012345678901234567890123456789"},
        {"a record of its own text block", [] { return new SharedString("xyz"); }, "xyz"},
        {"a record of a null text", [] { return new SharedString(static_cast<const char*>(nullptr)); }, ""},
    };
    SharedString* const piece = SharedString_Copy("abc");
    SharedString* const longPiece = SharedString_Copy("the quick brown fox jumps over the lazy dog");
    for (const Origin& origin : origins) {
        SCOPED_TRACE(origin.name);
        SharedString* record = origin.make();
        std::string expected = origin.start;
        for (int k = 0; k < 400; ++k) {
            // Mixes long, null and short pieces so that growth happens by uneven steps. The first
            // test wins: k = 3 appends the long piece, k = 5 null, and k = 38, which meets both
            // conditions, the long one.
            SharedString* const b = k % 7 == 3 ? longPiece : k % 11 == 5 ? nullptr : piece;
            // Appending null succeeds and adds nothing.
            ASSERT_TRUE(SharedString_Append(record, b));
            if (b != nullptr) expected += b->m_text;
            ASSERT_NE(record->m_text, nullptr);
            ASSERT_EQ(record->m_length, static_cast<int32_t>(expected.size())) << "after " << k + 1 << " appends";
            // Length and NUL are kept separately, so both are compared with the expected size
            // after each append.
            ASSERT_EQ(std::strlen(record->m_text), expected.size()) << "the text ends at its length";
            ASSERT_LE(record->m_length, record->m_capacity);
        }
        EXPECT_EQ(std::string(record->m_text), expected);
        EXPECT_EQ(record->m_refCount, 1);
        SharedString_Release(record);
    }
    EXPECT_EQ(piece->m_refCount, 1) << "the appended record is only read";
    SharedString_Release(piece);
    SharedString_Release(longPiece);
}

// Joining copies both texts into a new record and leaves the operands as
// they were; the new record has room to be extended in place.
TEST(SharedString, ConcatMakesANewRecordOfBothTexts)
{
    SharedString* a = SharedString_Copy("left ");
    SharedString* b = SharedString_Copy("right");
    SharedString* joined = SharedString_Concat(a, b);
    EXPECT_STREQ(joined->m_text, "left right");
    EXPECT_EQ(joined->m_length, 10);
    EXPECT_STREQ(a->m_text, "left ");
    EXPECT_STREQ(b->m_text, "right");
    ASSERT_TRUE(SharedString_Append(joined, b));
    EXPECT_STREQ(joined->m_text, "left rightright");
    EXPECT_STREQ(b->m_text, "right");
    // Null operands count as empty texts. The result has a real empty text, unlike a record
    // constructed from null.
    SharedString* empty = SharedString_Concat(nullptr, nullptr);
    EXPECT_STREQ(empty->m_text, "");
    for (SharedString* record : {a, b, joined, empty}) SharedString_Release(record);
}

TEST(SharedString, TextOfOtherKindsIsNull)
{
    RValue n = RValue_MakeReal(1.0);
    EXPECT_EQ(RValue_GetString(&n), nullptr);
    // A string value can exist without any record, and reading its text has to cope with that.
    RValue nullRecord = RValue_MakeKind(KIND_STRING);
    EXPECT_EQ(RValue_GetString(&nullRecord), nullptr);
}

TEST(TextCopies, DuplicateAndConcatenate)
{
    struct Case {
        const char* a;
        const char* b;
        const char* joined;  // null: no text
    };
    // Null means no text and differs from empty: two nulls give null, while two empty texts give a
    // new, empty block.
    const Case cases[] = {
        {"ab", "cd", "abcd"}, {"ab", nullptr, "ab"}, {nullptr, "cd", "cd"}, {nullptr, nullptr, nullptr}, {"", "", ""},
    };
    for (const Case& c : cases) {
        char* joined = VM_StrConcat(c.a, c.b);
        if (c.joined == nullptr) {
            EXPECT_EQ(joined, nullptr);
        } else {
            ASSERT_NE(joined, nullptr);
            EXPECT_STREQ(joined, c.joined);
            EXPECT_NE(joined, c.a) << "the result is always a new block";
        }
        VM_Free(joined);
    }
    EXPECT_EQ(VM_StrDup(nullptr), nullptr);
    char* copy = VM_StrDup("zorbit");
    EXPECT_STREQ(copy, "zorbit");
    VM_Free(copy);
}

TEST(TextCopies, BoundedLengthStopsAtTheFirstNulOrTheBound)
{
    // The block does not end in a NUL, so the bound alone stops the scan that starts at 'c'.
    const char block[] = {'a', 'b', '\0', 'c', 'd', 'e'};
    EXPECT_EQ(Text_BoundedLength(block, 6), 2);
    EXPECT_EQ(Text_BoundedLength(block + 3, 3), 3) << "no NUL in the first n bytes gives n";
    EXPECT_EQ(Text_BoundedLength(block, 0), 0);
}

}  // namespace

#include "runner/script/shared_string.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/script/value_helpers.h"

namespace {

TEST(SharedString, ANullTextGivesAStringWithANullRecordText)
{
    Slot s;
    RValue_SetString(s.get(), nullptr);
    EXPECT_EQ(s.v.kind, KIND_STRING);
    ASSERT_NE(s.v.pRefString, nullptr);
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
    kept->Release();
    EXPECT_STREQ(RValue_GetString(s.get()), "last error");
    EXPECT_EQ(s.v.pRefString->m_length, 10);
}

TEST(SharedString, ASizedRecordHasRoomForItsTextAndTheNul)
{
    auto* record = new SharedString(int32_t{4});
    EXPECT_EQ(record->m_length, 4);
    std::memcpy(record->m_text, "abcd", 4);
    EXPECT_STREQ(record->m_text, "abcd");
    EXPECT_EQ(SharedString_Release(record), nullptr);
}

TEST(SharedString, TextOfOtherKindsIsNull)
{
    RValue n = RValue_MakeReal(1.0);
    EXPECT_EQ(RValue_GetString(&n), nullptr);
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
    const char block[] = {'a', 'b', '\0', 'c', 'd', 'e'};
    EXPECT_EQ(Text_BoundedLength(block, 6), 2);
    EXPECT_EQ(Text_BoundedLength(block + 3, 3), 3) << "no NUL in the first n bytes gives n";
    EXPECT_EQ(Text_BoundedLength(block, 0), 0);
}

}  // namespace

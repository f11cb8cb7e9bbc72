/*
 * Checks the basic life of a script value: how its kind is named, what a copy carries and what a
 * release gives back. Strings and arrays are shared records with a reference count, and an array
 * also names one owning value. Several tests open an inner block so that a slot's destructor
 * releases at a known point, then read the counts that are left. Plain values without a slot are
 * used where the test controls the release itself or needs none.
 */
#include "runner/script/value.h"

#include <gtest/gtest.h>

#include <cstring>

#include "runner/script/object_base.h"
#include "tests/script/value_helpers.h"

namespace {

TEST(RValueKinds, NamesFollowTheKindTable)
{
    struct Case {
        uint32_t kind;
        const char* name;
    };
    // The last rows show the limits of the table: codes past its end and the unset kind read as
    // "unknown", and a ds mark is ignored when the name is looked up.
    const Case cases[] = {
        {KIND_NUMBER, "number"}, {KIND_STRING, "string"},     {KIND_ARRAY, "array"},   {KIND_PTR, "ptr"},
        {KIND_VEC3, "vec3"},     {KIND_UNDEFINED, "undefined"}, {KIND_OBJECT, "object"}, {KIND_INT32, "int32"},
        {KIND_VEC4, "vec4"},     {KIND_VEC44, "vec44"},       {KIND_INT64, "int64"},   {KIND_ACCESSOR, "accessor"},
        {KIND_NULL, "null"},     {KIND_BOOL, "bool"},         {KIND_ITERATOR, "iterator"}, {KIND_UNSET, "unknown"},
        {15, "unknown"},         {200, "unknown"},            {KIND_NUMBER | KIND_FLAG_MAP, "number"},
    };
    for (const Case& c : cases) {
        RValue v = RValue_MakeKind(c.kind);
        EXPECT_STREQ(RValue_KindName(&v), c.name) << "kind word " << c.kind;
    }
}

TEST(RValueKinds, AnObjectHoldingAScriptReferenceIsAMethod)
{
    ZBObjectBase plain;
    ZBObjectBase method;
    method.m_kind = OBJECT_KIND_SCRIPTREF;
    RValue v = RValue_MakeKind(KIND_OBJECT);
    v.pObj = &method;
    EXPECT_STREQ(RValue_KindName(&v), "method");
    v.pObj = &plain;
    EXPECT_STREQ(RValue_KindName(&v), "object");
}

TEST(RValueKinds, OnlyCodesOneToFourNeedARelease)
{
    // Codes 1 to 4 are string, array, ptr and vec3. Marks are masked off first, so a string with
    // the list mark still counts. The values are merely asked about and hold no payload to free.
    for (uint32_t kind : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 14u, 0xffffffu, 1u | KIND_FLAG_LIST}) {
        RValue v = RValue_MakeKind(kind);
        bool expected = (kind & KIND_MASK) >= 1 && (kind & KIND_MASK) <= 4;
        EXPECT_EQ(RValue_IsReleasable(v), expected) << "kind word " << kind;
    }
}

TEST(RValueCopy, AStringCopyAddsOneReferenceAndBothReleasesFreeItOnce)
{
    Slot a;
    SetText(a, "hero");
    SharedString* record = a.v.pRefString;
    {
        Slot b;
        RValue_Copy(b.get(), a.get());
        EXPECT_EQ(b.v.pRefString, record) << "a copy shares the record, never the text";
        EXPECT_EQ(record->m_refCount, 2);
    }
    EXPECT_EQ(record->m_refCount, 1);
    // The last release frees the text; the sanitizer build checks it happens once.
}

TEST(RValueCopy, CopyingIntoASlotMakesItOwnerOnlyOfAnOwnerlessArray)
{
    Slot a;
    Store(a, 0, 1.0);
    SharedArray* array = a.v.pRefArray;
    ASSERT_EQ(array->m_owner, a.get());

    Slot b;
    RValue_Copy(b.get(), a.get());
    EXPECT_EQ(array->m_owner, a.get()) << "an owned array keeps its owner";
    EXPECT_EQ(array->m_refCount, 2);

    // Ownership is cleared by hand while a and b still hold the array, which gives the next copy
    // an ownerless array to claim.
    array->m_owner = nullptr;
    Slot c;
    RValue_Copy(c.get(), a.get());
    EXPECT_EQ(array->m_owner, c.get()) << "the copy becomes owner of an ownerless array";
}

TEST(RValueRelease, ReleasingTheOwnerOfASharedArrayKeepsItAlive)
{
    Slot holder;
    SharedArray* array = nullptr;
    {
        Slot owner;
        Store(owner, 0, 7.0);
        array = owner.v.pRefArray;
        // The second reference is what lets the array outlive the inner slot: the count is 2 here
        // and 1 after the block.
        RValue_Copy(holder.get(), owner.get());
    }
    EXPECT_EQ(holder.v.pRefArray, array);
    EXPECT_EQ(array->m_owner, nullptr) << "releasing the owner clears the owner";
    EXPECT_EQ(array->m_refCount, 1);
    EXPECT_EQ(array->m_rows[0].m_items[0].val, 7.0);
}

TEST(RValueRelease, TheLastReleaseOfAnArrayReleasesEachElementOnce)
{
    Slot text;
    SetText(text, "coin");
    Slot inner;
    Store(inner, 0, 1.0);
    {
        Slot outer;
        // Storing into an array adds a reference, so the string and the nested array each have two
        // holders until the outer slot goes.
        RValue_AssignElement(outer.get(), text.get(), 0);
        RValue_AssignElement(outer.get(), inner.get(), 1);
        EXPECT_EQ(RefCount(text.v), 2);
        EXPECT_EQ(RefCount(inner.v), 2);
    }
    EXPECT_EQ(RefCount(text.v), 1) << "the string element lost exactly its reference";
    EXPECT_EQ(RefCount(inner.v), 1) << "the nested array lost exactly its reference";
}

TEST(RValueRelease, TheReleaseIdiomLeavesAnUndefinedValue)
{
    Slot s;
    SetText(s, "x");
    s.v.flags = FLAG_WRITABLE;
    RValue_Release(s.get());
    // Undefined needs no release, so the slot's destructor can release this value a second time
    // without effect.
    EXPECT_EQ(s.v.kind, KIND_UNDEFINED);
    EXPECT_EQ(s.v.flags, 0u);
    EXPECT_EQ(s.v.v64, 0);
}

// Counts its own destruction, so the test can tell whether a value destroyed what it points to.
struct CountedPointee : OwnedPtrObject {
    int* destroyed;
    explicit CountedPointee(int* counter) : destroyed(counter) {}
    ~CountedPointee() override { ++*destroyed; }
};

TEST(RValueRelease, APointerIsDestroyedOnlyWhenTheValueOwnsIt)
{
    int destroyed = 0;
    // Lives on the stack, so no value may destroy it; its own destructor adds to the counter after
    // the last check has run.
    CountedPointee kept(&destroyed);
    RValue borrowed = RValue_MakeKind(KIND_PTR);
    borrowed.ptr = &kept;
    RValue_Release(&borrowed);
    EXPECT_EQ(destroyed, 0) << "a pointer without FLAG_OWNED_PTR is never destroyed";

    RValue owned = RValue_MakeKind(KIND_PTR);
    owned.ptr = new CountedPointee(&destroyed);
    owned.flags = FLAG_OWNED_PTR;
    // RValue_Free destroys the pointee but does not reset the value as RValue_Release does, so
    // this value must not be freed or read through again.
    RValue_Free(&owned);
    EXPECT_EQ(destroyed, 1);
    EXPECT_NE(owned.ptr, nullptr) << "freeing leaves the payload as it was";
}

TEST(RValueCopy, PayloadBytesFollowTheKind)
{
    // int32 copies the low 4 bytes: the destination's high bytes stay.
    RValue dest = RValue_MakeInt64(0x1122334455667788);
    RValue src = RValue_MakeInt32(-2);
    RValue_Copy(&dest, &src);
    EXPECT_EQ(dest.kind, KIND_INT32);
    EXPECT_EQ(dest.v32, -2);
    uint32_t high;
    // Offset 4 holds the upper half of the 64-bit payload on a little-endian machine, so
    // 0x1122334455667788 leaves 0x11223344 there.
    std::memcpy(&high, reinterpret_cast<const char*>(&dest) + 4, 4);
    EXPECT_EQ(high, 0x11223344u);

    // Kinds without payload copy the kind word and the flags only.
    for (uint32_t kind : {static_cast<uint32_t>(KIND_UNDEFINED), static_cast<uint32_t>(KIND_NULL),
                          static_cast<uint32_t>(KIND_UNSET)}) {
        RValue d = RValue_MakeReal(4.5);
        RValue s = RValue_MakeKind(kind);
        // A stray payload in the source must not reach the destination, whose 4.5 should remain.
        s.v64 = 99;
        s.flags = FLAG_ENUMERABLE;
        RValue_Copy(&d, &s);
        EXPECT_EQ(d.kind, kind);
        EXPECT_EQ(d.flags, FLAG_ENUMERABLE);
        EXPECT_EQ(d.val, 4.5) << "kind " << kind << " carries no payload";
    }

    // The ds marks and the flags travel with a number; pointers are pointer-width.
    RValue marked = RValue_MakeReal(3.0, KIND_NUMBER | KIND_FLAG_LIST);
    RValue copy = RValue_MakeKind(KIND_UNDEFINED);
    RValue_Copy(&copy, &marked);
    EXPECT_EQ(copy.kind, KIND_NUMBER | KIND_FLAG_LIST);
    EXPECT_EQ(copy.val, 3.0);

    int target = 0;
    RValue p = RValue_MakeKind(KIND_PTR);
    p.ptr = &target;
    RValue_Copy(&copy, &p);
    EXPECT_EQ(copy.ptr, &target);
}

}  // namespace

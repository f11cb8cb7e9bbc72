/*
 * Checks script objects through their life: the slot cells and the map that finds them, the entry
 * in the object table, and freeing into a pool for reuse. The table and the pools outlive a single
 * test, so the live and cell counts are compared with an earlier reading, and the object pool is
 * emptied where a later check needs its exact size.
 */
#include "runner/script/object_base.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

TEST(ObjectBase, ReadingANewSlotMakesAnUnsetCellThatStaysPut)
{
    ZBObjectBase* object = ZBObjectBase_Alloc(4, KIND_UNSET, false);
    // A caller may keep this pointer while other slots are added, so the map has to refer to cells
    // instead of holding them in storage that moves when it grows.
    RValue* first = object->GetSlotDirect(3);
    EXPECT_EQ(RValue_Kind(*first), KIND_UNSET);
    first->val = 42;
    first->kind = KIND_NUMBER;
    for (int slot = 100; slot < 400; ++slot) object->GetSlotDirect(slot);
    EXPECT_EQ(object->GetSlotDirect(3), first) << "growing the map must not move a cell";
    EXPECT_EQ(object->GetSlotDirect(3)->val, 42);
    ZBObjectBase_Free(object);
}

TEST(ObjectBase, TheVariableMapDoublesOnTheSixthInsertOfEight)
{
    CHashMap<int32_t, int32_t> map(8);
    for (int32_t key = 0; key < 5; ++key) map.Insert(key, key);
    EXPECT_EQ(map.GetCapacity(), 8);
    map.Insert(5, 5);
    EXPECT_EQ(map.GetCapacity(), 16);
    map.Insert(5, 50);
    EXPECT_EQ(map.GetCount(), 6) << "inserting an existing key replaces its value";
    EXPECT_EQ(*map.FindValue(5), 50);
}

TEST(ObjectBase, RegistrationKeepsTheLiveCountExact)
{
    const int before = ObjectTable_LiveCount();
    std::vector<ZBObjectBase*> objects;
    for (int i = 0; i < 300; ++i) objects.push_back(ZBObjectBase_Alloc(0, KIND_UNSET, false));
    std::set<int> indices;
    for (ZBObjectBase* object : objects) {
        ASSERT_GE(object->m_tableIndex, 0) << "every object gets a table entry, past the first 128 too";
        indices.insert(object->m_tableIndex);
        EXPECT_EQ(ObjectTable_At(object->m_tableIndex), object);
    }
    EXPECT_EQ(indices.size(), objects.size()) << "no two objects share an entry";
    EXPECT_EQ(ObjectTable_LiveCount(), before + 300);
    for (ZBObjectBase* object : objects) ZBObjectBase_Free(object);
    EXPECT_EQ(ObjectTable_LiveCount(), before);
    // Left in the pool, these 300 objects would upset the exact pool count of 1 expected in the
    // next test.
    ZBObjectBase_FreePool();
}

TEST(ObjectBase, FreedPlainObjectsAreReusedEmptyAndScriptReferencesDeleted)
{
    ZBObjectBase* object = ZBObjectBase_Alloc(2, KIND_UNSET, false);
    object->GetSlotDirect(1)->kind = KIND_NUMBER;
    object->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;  // frozen
    // Read after the slot access above, so the count already includes the object's one cell.
    const int cellsInUse = VariableCells_InUse();
    ZBObjectBase_Free(object);
    EXPECT_EQ(VariableCells_InUse(), cellsInUse - 1) << "the object's cell goes back to the pool";
    EXPECT_EQ(ObjectTable_PoolCount(), 1);
    ZBObjectBase* again = ZBObjectBase_Alloc(2, KIND_UNSET, false);
    EXPECT_EQ(again, object) << "the pooled object is reused";
    EXPECT_EQ(again->m_variables, nullptr);
    EXPECT_GE(again->m_tableIndex, 0);
    EXPECT_TRUE(again->IsExtensible()) << "not frozen as the object it was";
    ZBObjectBase_Free(again);
    // Empties the pool so that the count of 0 below depends on the script reference alone.
    ZBObjectBase_FreePool();

    auto* ref = new CScriptRef(0, KIND_UNSET);
    EXPECT_GE(ref->m_tableIndex, 0);
    ZBObjectBase_Free(ref);
    EXPECT_EQ(ObjectTable_PoolCount(), 0) << "a script reference is deleted, not pooled";
}

}  // namespace

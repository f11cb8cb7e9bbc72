/*
 * Exercises CInstance directly: copying one instance into another, the on-demand record for rare
 * state, the setters behind the bounding box, built-ins as accessor properties, and disposal
 * through the id map. Most tests create their instances through the fixture's room, which also
 * deletes them. CopyFrom overwrites the copy's id with the source's, so a test that calls it keeps
 * the old id and puts it back before it ends; two instances under one id could not both be deleted
 * by the room.
 */
#include "runner/object/instance.h"

#include "runner/script/variable_registry.h"
#include "runner/jsobject/function_call.h"
#include "runner/object/builtin_variables.h"
#include "runner/script/garbage_collector.h"
#include "runner/object/object.h"
#include "runner/object/variable_access.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "tests/object/fixture_game.h"

using namespace fixture;

namespace {

using InstanceTest = GameTest;

// A source instance whose every copied field differs from a new instance's.
CInstance* MakeSource(TestGame& game)
{
    CInstance* source = game.Create(oChild, 10, 20);
    source->m_imageIndex = 2.5f;
    source->m_imageSpeed = 0.5f;
    source->m_imageXScale = -1;
    source->m_imageYScale = 3;
    source->m_imageAngle = 45;
    source->m_imageAlpha = 0.25f;
    source->m_imageBlend = 0x123456;
    source->m_maskIndex = 7;
    source->m_depth = -50;
    source->m_xstart = 1;
    source->m_yprevious = 2;
    source->m_speed = 3;
    source->m_gravityDirection = 90;
    source->m_vspeed = -4;
    source->m_bboxLeft = 5;
    source->m_bboxBottom = 30;
    source->m_solid = true;
    // SetAlarm and EditExtra give the source its record for rare state, so the copy has to take
    // that over as well as the plain fields.
    source->SetAlarm(11, 99);
    source->EditExtra().m_pathIndex = 3;
    source->EditExtra().m_pathPosition = 0.5f;
    source->EditExtra().m_pathEndAction = 2;
    source->EditExtra().m_pathOriginX = 77;
    source->EditExtra().m_timelineIndex = 1;
    source->EditExtra().m_timelinePosition = 12;
    source->EditExtra().m_timelineRunning = true;
    source->m_outsideLatch = true;
    source->m_layerId = 4;
    // A string and a number: the string shows whether a reference is shared and counted, the
    // number whether a plain value arrives.
    RValue_CreateString(source->GetSlotDirect(kVariableName), "Zé");
    *source->GetSlotDirect(kVariableX) = RValue_MakeReal(8);
    return source;
}

// The copy begins as an oHero with a variable of its own and m_carriedOver set, so the test sees
// both what arrives from the source and what CopyFrom drops. oChild has oBase as its parent, which
// lets one copy show the joining of a direct list and of a recursive one.
TEST_F(InstanceTest, CopyFromTakesTheSourcesFieldsIdAndOwnCopiesOfItsVariables)
{
    CInstance* source = MakeSource(*m_game);
    CInstance* copy = m_game->Create(oHero, 0, 0);
    const int32_t copyId = copy->m_id;
    copy->m_carriedOver = true;
    *copy->GetSlotDirect(2) = RValue_MakeReal(1);  // a variable only the copy had
    // true asks CopyFrom to move the copy into the lists of its new object; the next test passes
    // false.
    copy->CopyFrom(source, true);

    EXPECT_EQ(copy->m_id, source->m_id) << "the copy takes the id too; instance_copy gives its own back";
    EXPECT_FALSE(copy->m_carriedOver);
    EXPECT_EQ(copy->m_objectIndex, oChild);
    EXPECT_TRUE(Object_Data(oChild)->m_instances.Contains(copy)) << "asked to, the copy joins oChild's list";
    EXPECT_TRUE(Object_Data(oBase)->m_instancesRecursive.Contains(copy)) << "and its parent's list of descendants";
    EXPECT_FALSE(Object_Data(oHero)->m_instancesRecursive.Contains(copy)) << "it leaves the lists of its old object";

    // One row for each copied field, with the number MakeSource wrote. All are widened to double
    // so that floats, integers and flags fit one table. The fractions used, such as 2.5 and 0.25,
    // are exact in a float, so comparing with EXPECT_EQ needs no tolerance.
    struct Field {
        const char* name;
        double copied;
        double source;
    } fields[] = {
        {"x", copy->m_x, 10},
        {"y", copy->m_y, 20},
        {"image_index", copy->m_imageIndex, 2.5},
        {"image_speed", copy->m_imageSpeed, 0.5},
        {"image_xscale", copy->m_imageXScale, -1},
        {"image_yscale", copy->m_imageYScale, 3},
        {"image_angle", copy->m_imageAngle, 45},
        {"image_alpha", copy->m_imageAlpha, 0.25},
        {"image_blend", static_cast<double>(copy->m_imageBlend), 0x123456},
        {"mask_index", static_cast<double>(copy->m_maskIndex), 7},
        {"depth", copy->m_depth, -50},
        {"xstart", copy->m_xstart, 1},
        {"yprevious", copy->m_yprevious, 2},
        {"speed", copy->m_speed, 3},
        {"gravity_direction", copy->m_gravityDirection, 90},
        {"vspeed", copy->m_vspeed, -4},
        {"bbox_left", static_cast<double>(copy->m_bboxLeft), 5},
        {"bbox_bottom", static_cast<double>(copy->m_bboxBottom), 30},
        {"solid", static_cast<double>(copy->m_solid), 1},
        {"alarm[11]", static_cast<double>(copy->GetAlarm(11)), 99},
        {"path_index", static_cast<double>(copy->Extra().m_pathIndex), 3},
        {"path_position", copy->Extra().m_pathPosition, 0.5},
        {"path_endaction", static_cast<double>(copy->Extra().m_pathEndAction), 2},
        {"timeline_index", static_cast<double>(copy->Extra().m_timelineIndex), 1},
        {"timeline_position", copy->Extra().m_timelinePosition, 12},
        {"timeline_running", static_cast<double>(copy->Extra().m_timelineRunning), 1},
        {"outside latch", static_cast<double>(copy->m_outsideLatch), 1},
        {"layer id", static_cast<double>(copy->m_layerId), 4},
        {"path origin x (the copy follows the path where the source does)", copy->Extra().m_pathOriginX, 77},
    };
    for (const Field& field : fields) EXPECT_EQ(field.copied, field.source) << "the copy's " << field.name;

    EXPECT_EQ(copy->GetSlotDirect(kVariableX)->val, 8) << "score_x is copied";
    EXPECT_EQ(RValue_Kind(*copy->GetSlotDirect(2)), KIND_UNSET) << "the copy's own variables give way to the source's";
    RValue* name = copy->GetSlotDirect(kVariableName);
    ASSERT_EQ(RValue_Kind(*name), KIND_STRING);
    EXPECT_EQ(name->pRefString, source->GetSlotDirect(kVariableName)->pRefString) << "the text is shared, not duplicated";
    // One reference belongs to the source's cell and one to the copy's. With a count of 1, the
    // first of the two to let go would free text that the other still points to.
    EXPECT_EQ(name->pRefString->m_refCount, 2) << "the copy holds its own reference to player_name";
    EXPECT_NE(name, source->GetSlotDirect(kVariableName)) << "the copy has its own cells";

    copy->m_id = copyId;  // as instance_copy does, so the room can delete both
}

TEST_F(InstanceTest, CopyFromWithoutJoiningAndFromASourceWithoutVariables)
{
    // No variable of this source is ever touched, and that is the case under test: CopyFrom then
    // keeps the copy's 6, where the previous test expects the copy's own variables to give way.
    CInstance* source = m_game->Create(oWall, 3, 4);
    CInstance* copy = m_game->Create(oHero);
    *copy->GetSlotDirect(kVariableX) = RValue_MakeReal(6);
    const int32_t copyId = copy->m_id;
    // With false the object index and the lists part ways: m_objectIndex says oWall, yet the copy
    // is in neither oWall's list nor oHero's.
    copy->CopyFrom(source, false);
    EXPECT_EQ(copy->m_objectIndex, oWall);
    EXPECT_FALSE(Object_Data(oWall)->m_instances.Contains(copy)) << "not asked to, the copy joins no list";
    EXPECT_FALSE(Object_Data(oHero)->m_instances.Contains(copy));
    EXPECT_EQ(copy->GetSlotDirect(kVariableX)->val, 6) << "a source without variables leaves the copy's own";
    copy->m_id = copyId;
}

// Alarms, paths and time lines live in a record an instance gets on its
// first write: writes of the values it reads without one make none, and a
// copy from an instance without one leaves the copy reading the defaults
// again, not what it had.
TEST_F(InstanceTest, TheRareStateRecordComesWithTheFirstRealWriteAndACopyResetsIt)
{
    CInstance* plain = m_game->Create(oHero);
    plain->SetAlarm(3, -1);
    plain->SetPathPosition(-2.0f);
    plain->SetPathPositionPrevious(0.0f);
    // The index -1 means no path, and it decides alone: the speed of 4 passed with it is not kept,
    // since keeping it would need the record.
    plain->StartPath(-1, 4.0f, 1.0f, 0.0f, false, 0);
    plain->SetSkeletonPose(nullptr);
    EXPECT_FALSE(plain->HasExtra()) << "writing an alarm off, the start of the path and no path needs no record";
    EXPECT_EQ(plain->GetAlarm(3), -1);
    EXPECT_EQ(plain->Extra().m_pathIndex, -1);
    EXPECT_EQ(plain->Extra().m_pathScale, 1.0f);
    EXPECT_EQ(plain->Extra().m_timelineIndex, -1);
    EXPECT_EQ(plain->Extra().m_timelineSpeed, 1.0f);

    CInstance* busy = m_game->Create(oWall);
    // 7 and 2 differ from the defaults -1 and 0, so these writes make the record, and they would
    // show through if CopyFrom left the old record's values in place.
    busy->SetAlarm(3, 7);
    busy->SetPathSpeed(2.0f);
    busy->ChangeObject(oHero);  // pending until the stage ends
    ASSERT_TRUE(busy->HasExtra());
    const int32_t busyId = busy->m_id;
    busy->CopyFrom(plain, true);
    EXPECT_EQ(busy->GetAlarm(3), -1) << "the copy takes the source's alarms, all off";
    EXPECT_EQ(busy->Extra().m_pathSpeed, 0.0f) << "and its path speed";
    // Called by hand to do what the end of a stage does. Had CopyFrom taken over the source's
    // state of having no change pending, busy would stay behind in oWall's list.
    busy->ApplyObjectChange();
    EXPECT_FALSE(Object_Data(oWall)->m_instances.Contains(busy))
        << "the object change still pending is the copy's own: oWall's list lets it go at the stage's end";
    busy->m_id = busyId;

    CInstance* blank = m_game->Create(oWall);
    const int32_t blankId = blank->m_id;
    blank->CopyFrom(plain, false);
    EXPECT_FALSE(blank->HasExtra()) << "a copy of an instance without the record makes none";
    blank->m_id = blankId;
}

// Drives four setters through one loop by way of function pointers, first with the value already
// held and then with that value plus 2. image_xscale goes from 1 to 3 and mask_index from -1 to 1,
// which the last two checks read back.
TEST_F(InstanceTest, BoxSettersMarkTheBoxDirtyOnlyOnAChange)
{
    CInstance* instance = m_game->Create(oHero);
    struct Case {
        const char* setter;
        void (*set)(CInstance*, float);
        // Must equal what a new instance holds; otherwise the first call in the loop would already
        // count as a change.
        float current;
    } cases[] = {
        {"image_xscale", [](CInstance* i, float v) { i->SetImageXScale(v); }, 1},
        {"image_yscale", [](CInstance* i, float v) { i->SetImageYScale(v); }, 1},
        {"image_angle", [](CInstance* i, float v) { i->SetImageAngle(v); }, 0},
        {"mask_index", [](CInstance* i, float v) { i->SetMaskIndex(static_cast<int32_t>(v)); }, -1},
    };
    for (const Case& c : cases) {
        // Cleared for each row, because the change made by the row before left it set.
        instance->m_bboxDirty = false;
        c.set(instance, c.current);
        EXPECT_FALSE(instance->m_bboxDirty) << c.setter << " set to its current value keeps the box";
        c.set(instance, c.current + 2);
        EXPECT_TRUE(instance->m_bboxDirty) << c.setter << " changed makes the box dirty";
    }
    EXPECT_EQ(instance->m_imageXScale, 3);
    EXPECT_EQ(instance->m_maskIndex, 1);
}

TEST_F(InstanceTest, WithTheCollectorOnBuiltInsBecomeAccessorPropertiesOfTheInstance)
{
    // score is a global built-in: it belongs to the global object, never to an instance.
    Variable_BuiltIn_Add("score", [](CInstance*, int, RValue* result) {
        *result = RValue_MakeReal(0);
        return true;
    }, nullptr);
    // The flag is on just while Create runs, so the accessor properties looked up below must have
    // been made during creation.
    g_GCEnabled = true;
    CInstance* hero = m_game->Create(oHero, 4, 5);
    g_GCEnabled = false;
    EXPECT_EQ(Code_Variable_Lookup(hero, "score"), -1) << "no instance property is named score";
    // Makes the hero the current scope with the global object next in the chain, so the scoped
    // reads and writes below find the hero's properties.
    hero->m_scopeNext = g_pGlobal;
    JS_GlobalScope = hero;

    struct Property {
        const char* name;
        double read;
        double afterWriting9;
    } properties[] = {
        {"x", 4, 9},
        {"y", 5, 5},  // y has no setter: the write is dropped
    };
    std::vector<ZBObjectBase*> made;
    for (const Property& property : properties) {
        const int slot = Code_Variable_Lookup(hero, property.name);
        ASSERT_GE(slot, 0) << property.name << " should be a named property of the instance";
        RValue* cell = hero->FindSlot(slot);
        ASSERT_NE(cell, nullptr);
        ASSERT_TRUE(JS_IsAccessorPair(cell)) << property.name << " should hold an accessor pair";
        // An exact comparison: the cell may carry no flag besides this one.
        EXPECT_EQ(cell->flags, FLAG_ENUMERABLE);
        ZBObjectBase* pair = cell->pObj;
        made.push_back(pair);
        // The pair keeps its functions in slots 0 and 1. A slot may be missing, so it is tested
        // before it is noted for deletion.
        for (int i = 0; i < 2; ++i) {
            if (RValue* function = pair->FindSlot(i)) made.push_back(static_cast<ZBObjectBase*>(function->ptr));
        }

        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        // Scoped access takes a variable id, which is the slot number plus VARIABLE_ID_BASE.
        // ARRAY_INDEX_NONE says that no array element is meant.
        EXPECT_TRUE(Variable_GetScoped(VARIABLE_ID_BASE + slot, ARRAY_INDEX_NONE, &result));
        EXPECT_EQ(result.val, property.read) << "reading " << property.name << " through its getter";
        RValue nine = RValue_MakeReal(9);
        Variable_SetScoped(VARIABLE_ID_BASE + slot, ARRAY_INDEX_NONE, &nine);
        Variable_GetScoped(VARIABLE_ID_BASE + slot, ARRAY_INDEX_NONE, &result);
        EXPECT_EQ(result.val, property.afterWriting9) << property.name << " after writing 9 through its setter";
        EXPECT_TRUE(JS_IsAccessorPair(cell)) << "the property keeps its pair";
    }
    // The setter reached the instance's own field, so the property does not just remember the 9 by
    // itself.
    EXPECT_EQ(hero->m_x, 9.0f);

    // The hero goes away with the fixture's room, so the scope must not go on pointing at it.
    JS_GlobalScope = g_pGlobal;
    for (ZBObjectBase* object : made) delete object;  // the collector's work, were it running
}

// InstanceMap_Delete also destroys the instance, so the test never deletes what it made with new
// and does not keep the pointer. The empty oWall list is the evidence that the destructor ran. The
// same id can be used in each round because the round before removed it from the map.
TEST_F(InstanceTest, DisposingIdMapEntriesAlwaysRunsTheInstancesDestructor)
{
    for (const int mode : {1, 2, 3}) {
        constexpr int32_t kId = 123456;
        InstanceMap_Insert(kId, new CInstance(0, 0, kId, oWall, true));
        ASSERT_NE(Instance_Find(kId), nullptr);
        EXPECT_TRUE(InstanceMap_Delete(kId, mode));
        EXPECT_EQ(Instance_Find(kId), nullptr);
        EXPECT_EQ(Object_Data(oWall)->m_instances.GetCount(), 0)
            << "disposed of with mode " << mode << ", the instance has left oWall's list";
    }
    // The loop has removed this id by now, so the call has nothing to find and reports false.
    EXPECT_FALSE(InstanceMap_Delete(123456, 0)) << "an id not in the map";
}

}  // namespace

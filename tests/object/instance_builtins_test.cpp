/*
 * Calls the instance built-ins as a script does: a name is looked up in the function table, its
 * routine runs on RValue arguments, and the tests check the answer and what became of the
 * instances, the room and the shared lists. The first test compares the whole table with a written
 * list. InstanceFamily then works on the fixture game, and InstanceShapes on a small game with
 * sprites, each of its tests once scanning lists and once with the collision tree. Table, error
 * state and lists are global, so the fixtures reset the first two around each test, and tests
 * clear the lists they count. A changed activation flag moves an instance between the room's lists
 * only when UpdateActiveLists runs.
 */
#include "runner/object/instance_operations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runner/asset/motion_planning.h"
#include "runner/asset/path.h"
#include "runner/core/game_data.h"
#include "runner/engine/function_groups.h"
#include "runner/script/function_table.h"
#include "runner/core/frame_clock.h"
#include "runner/core/random.h"
#include "runner/engine/room_switch.h"
#include "runner/script/runtime_error.h"
#include "runner/core/timing.h"
#include "runner/object/instance.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "runner/object/collision.h"
#include "runner/object/run_commands.h"
#include "runner/object/object.h"
#include "tests/object/fixture_game.h"
#include "tests/support/sprite_records.h"
#include "tests/support/test_game.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/sprite_chunks.h"
#include "runner/object/instance_builtins.h"

using namespace fixture;

namespace {

// ---- the registration table -------------------------------------------------------

const char* kExpectedTable =
    "move_random 2 place_free 2 place_empty 2 place_meeting 3 place_snapped 2 move_snap 2 "
    "move_towards_point 3 move_contact 1 move_contact_solid 2 move_contact_all 2 move_outside_solid 2 "
    "move_outside_all 2 move_bounce 1 move_bounce_solid 1 move_bounce_all 1 move_wrap 3 motion_set 2 "
    "motion_add 2 distance_to_point 2 distance_to_object 1 path_start 4 path_end 0 "
    "mp_linear_step 4 mp_linear_step_object 4 mp_potential_step 4 mp_potential_step_object 4 "
    "mp_potential_settings 4 mp_linear_path 5 mp_linear_path_object 5 mp_potential_path 6 "
    "mp_potential_path_object 6 mp_grid_create 6 mp_grid_destroy 1 mp_grid_clear_all 1 mp_grid_draw 1 "
    "mp_grid_clear_cell 3 mp_grid_add_cell 3 mp_grid_get_cell 3 mp_grid_clear_rectangle 5 "
    "mp_grid_add_rectangle 5 mp_grid_add_instances 3 mp_grid_path 7 mp_grid_to_ds_grid 1 "
    "collision_point 5 collision_rectangle 7 collision_circle 6 collision_ellipse 7 collision_line 7 "
    "instance_find 2 instance_exists 1 instance_number 1 instance_position 3 instance_nearest 3 "
    "instance_furthest 3 instance_place 3 instance_create 3 instance_create_depth 4 instance_create_layer 4 "
    "instance_copy 1 instance_change 2 instance_destroy -1 instance_sprite 1 instance_id_get 1 "
    "position_empty 2 position_meeting 3 position_destroy 2 position_change 4 instance_deactivate_all 1 "
    "instance_deactivate_object 1 instance_deactivate_region 6 instance_activate_all 0 "
    "instance_activate_object 1 instance_activate_region 5 instance_deactivate_region_special 5 "
    "room_goto 1 room_goto_previous 0 room_goto_next 0 room_restart 0 room_previous 1 room_next 1 "
    "game_end 0 game_restart 0 game_load 1 game_save 1 game_load_buffer 1 game_save_buffer 1 "
    "transition_define 2 transition_exists 1 sleep 1 point_in_rectangle 6 point_in_triangle 8 "
    "point_in_circle 5 rectangle_in_rectangle 8 rectangle_in_triangle 10 rectangle_in_circle 7";

TEST(InstanceRegistration, NinetyFiveBuiltInsInTheirOrderWithTheirArgumentCounts)
{
    std::vector<std::string> expected;
    std::istringstream in(kExpectedTable);
    // Extraction splits at white space, so the literals may break anywhere between words as long
    // as a space remains. The count is kept as text, which lets the -1 of instance_destroy through
    // unchanged.
    for (std::string name, count; in >> name >> count;) expected.push_back(name + " " + count);

    // Emptied first so that index 0 is the first instance built-in; entries left by other code
    // would shift the whole comparison.
    FunctionTable_Free();
    Function_Instance_Register();
    std::vector<std::string> registered;
    for (int i = 0; i < FunctionTable_Count(); ++i) {
        const char* name = nullptr;
        TRoutine routine = nullptr;
        int count = 0;
        // Starts as 1 so that the 0 expected below can only come from Function_GetInfo.
        uint8_t flag = 1;
        Function_GetInfo(i, &name, &routine, &count, &flag);
        registered.push_back(std::string(name) + " " + std::to_string(count));
        EXPECT_NE(routine, nullptr) << name << " should have a body";
        EXPECT_EQ(flag, 0) << name << " is registered without the flag";
    }
    FunctionTable_Free();
    // Comparing whole vectors catches a missing, extra or swapped entry as well as a wrong
    // argument count. The names were copied into strings, so freeing the table beforehand does no
    // harm.
    EXPECT_EQ(registered, expected);
}

// ---- built-ins called through the table ----------------------------------------------

class InstanceFamily : public GameTest {
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        // The table is global and may hold entries from elsewhere. Emptying it makes every name a
        // test looks up resolve to what is registered here.
        FunctionTable_Free();
        Function_Instance_Register();
        g_RoomLastInstanceId = 200000;
        error_last.clear();
        error_occurred = false;
        // An error raised by one test leaves its text, its flag and the abort state behind. All
        // are cleared here so that a test sees only the errors it causes.
        RuntimeError_ClearAbort();
    }
    void TearDown() override
    {
        // The table and the error state are reset before the base class destroys the game, the
        // reverse of the order in SetUp.
        FunctionTable_Free();
        error_occurred = false;
        RuntimeError_ClearAbort();
        GameTest::TearDown();
    }

    // Calls the built-in of that name as the interpreter does: the result
    // starts undefined and the arguments are released afterwards.
    RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr, CInstance* other = nullptr)
    {
        int id = -1;
        TRoutine routine = nullptr;
        EXPECT_TRUE(Function_Find(name, &id)) << name << " should be registered";
        Function_GetInfo(id, nullptr, &routine, nullptr, nullptr);
        // A routine that writes no result leaves this kind in place, which is how the path planner
        // test recognises a call without an answer.
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        if (routine != nullptr) routine(result, self, other, static_cast<int>(args.size()), args.data());
        // The call takes over its arguments: a test that builds a string or an array passes it in
        // and must not release it as well.
        for (RValue& a : args) RValue_Release(&a);
        return result;
    }
    // Accepts only KIND_NUMBER. A built-in that answers a bool, such as position_meeting, has to
    // go through Call in this fixture.
    double Number(const char* name, std::vector<RValue> args, CInstance* self = nullptr, CInstance* other = nullptr)
    {
        const RValue r = Call(name, std::move(args), self, other);
        EXPECT_EQ(RValue_Kind(r), KIND_NUMBER) << name << " answers a number";
        return r.val;
    }

    CRoom& Room() { return *Run_Room; }
};

TEST_F(InstanceFamily, InstanceFindSkipsDestroyedAndDeactivatedInstances)
{
    CInstance* a = m_game->Create(oBase);
    CInstance* b = m_game->Create(oChild);
    CInstance* c = m_game->Create(oBase);
    a->m_markedDestroyed = true;
    b->m_deactivated = true;
    // The index counts live instances only. In creation order c comes third, but a is destroyed
    // and b deactivated, so c answers to n = 0 and nothing is left for n = 1.
    EXPECT_EQ(Number("instance_find", {N(oBase), N(0)}), c->m_id)
        << "the destroyed and the deactivated instance are passed over";
    EXPECT_EQ(Number("instance_find", {N(oBase), N(1)}), INSTANCE_NOONE) << "only one live oBase remains";
    // The target -3 stands for all instances, so the noone here comes from the negative n and not
    // from a target without matches.
    EXPECT_EQ(Number("instance_find", {N(-3), N(-1)}), INSTANCE_NOONE) << "a negative n finds nothing";
    EXPECT_EQ(Number("instance_exists", {N(a->m_id)}), 0);
    EXPECT_EQ(Number("instance_exists", {N(oChild)}), 0) << "oChild's one instance is deactivated";
    EXPECT_EQ(Number("instance_exists", {N(oBase)}), 1);
}

TEST_F(InstanceFamily, InstanceNumberOfSelfAndOtherCountsOnlyALiveCaller)
{
    CInstance* self = m_game->Create(oHero);
    // The targets -1 and -2 stand for self and other. Neither looks at an object index: the answer
    // is 1 or 0 by whether that instance is there and alive.
    EXPECT_EQ(Number("instance_number", {N(-1)}, self), 1) << "a live caller counts 1 whatever its object";
    EXPECT_EQ(Number("instance_number", {N(-2)}, self, nullptr), 0) << "no other instance";
    self->m_markedDestroyed = true;
    EXPECT_EQ(Number("instance_number", {N(-1)}, self), 0) << "a destroyed caller counts 0";
}

TEST_F(InstanceFamily, AnswersWhenThereIsNoInstance)
{
    CInstance* self = m_game->Create(oHero, 10, 10);
    m_game->Create(oWall, 10, 10);
    // The wall stands exactly at the tested place, so only the target noone can be the reason for
    // the 0.
    EXPECT_EQ(Number("place_meeting", {N(10), N(10), N(-4)}, self), 0) << "noone is never met";
    // With nothing to measure the answer is 1000000, not -1 or noone, so a script's test for
    // "nearer than" fails without a special case.
    EXPECT_EQ(Number("distance_to_object", {N(oBrick)}, self), 1000000) << "no live oBrick";
    EXPECT_EQ(Number("distance_to_object", {N(-1)}, self), 1000000) << "self is no distance from itself";
    EXPECT_EQ(Number("instance_id_get", {N(-1)}), INSTANCE_NOONE);
    EXPECT_EQ(Number("instance_id_get", {N(2)}), INSTANCE_NOONE) << "the room holds 2 instances";
    // The index is a position in the room's active list, counted from 0: with two instances, 0 and
    // 1 are valid and 2 is already past the end.
    EXPECT_EQ(Number("instance_id_get", {N(1)}), Room().m_active.m_first->m_next->m_id);
    // Instance_id_get answers noone for a bad index, while instance_create answers -1 for a bad
    // object.
    EXPECT_EQ(Number("instance_create", {N(0), N(0), N(99)}), -1) << "no object 99";
}

TEST_F(InstanceFamily, DistanceToObjectIsTheSmallestGapBetweenBoxes)
{
    CInstance* self = m_game->Create(oHero, 0, 0);
    CInstance* near = m_game->Create(oWall, 3, 4);
    CInstance* far = m_game->Create(oBrick, 30, 40);
    self->Compute_BoundingBox(false);
    near->Compute_BoundingBox(false);
    far->Compute_BoundingBox(false);
    // Each box is a single point here, so the gaps are plain distances: (3, 4) gives 5 and (30,
    // 40) gives 50. The target oWall takes in oBrick, which is why the far brick answers once the
    // near wall is deactivated.
    EXPECT_EQ(Number("distance_to_object", {N(oWall)}, self), 5) << "oWall and its child oBrick: (3, 4) is nearest";
    near->m_deactivated = true;
    EXPECT_EQ(Number("distance_to_object", {N(oWall)}, self), 50) << "a deactivated instance is not measured";
    EXPECT_EQ(Number("distance_to_point", {N(6), N(8)}, self), 10);
}

TEST_F(InstanceFamily, PositionMeetingAnswersABool)
{
    CInstance* self = m_game->Create(oHero);
    // Call is used so that the kind of the result can be checked, bool and not number, even when
    // the answer is no.
    const RValue r = Call("position_meeting", {N(0), N(0), N(-4)}, self);
    EXPECT_EQ(RValue_Kind(r), KIND_BOOL);
    EXPECT_EQ(r.val, 0);
}

TEST_F(InstanceFamily, DestroyWithoutEventsMarksTheTargetAndItsDescendants)
{
    CInstance* wall = m_game->Create(oWall);
    CInstance* brick = m_game->Create(oBrick);
    CInstance* hero = m_game->Create(oHero);
    // The counter is global and is not reset here, so the test compares differences with this
    // starting value.
    const int before = g_RoomDestroyedCount;
    // The second argument, 0, destroys without running events. The target is an object, so both
    // the wall and the brick that descends from it are marked, which makes 2.
    Call("instance_destroy", {N(oWall), N(0)}, hero);
    EXPECT_TRUE(wall->m_markedDestroyed);
    EXPECT_TRUE(brick->m_markedDestroyed) << "oBrick descends from oWall";
    EXPECT_FALSE(hero->m_markedDestroyed);
    EXPECT_EQ(g_RoomDestroyedCount - before, 2);
    std::vector<RValue> args = {N(oWall), N(0)};
    // The same request again through the C++ entry: both instances are still there, only marked,
    // so the count shows that the mark is respected.
    Instance_Destroy(hero, nullptr, 2, args.data());
    EXPECT_EQ(g_RoomDestroyedCount - before, 2) << "destroyed instances are not destroyed again";
}

TEST_F(InstanceFamily, CollectSeparatesLiveFromDeactivatedInstances)
{
    CInstance* live = m_game->Create(oBase);
    CInstance* off = m_game->Create(oBase);
    CInstance* dead = m_game->Create(oBase);
    CInstance* moved = m_game->Create(oWall);
    off->m_deactivated = true;
    dead->m_markedDestroyed = true;
    moved->m_deactivated = true;
    // Puts off and moved into the room's deactivated list. Clearing the flag of moved afterwards
    // makes flag and list disagree, as they do between an activation and the next list update.
    Run_Room->MoveDeactivatedInstances();
    ASSERT_TRUE(Run_Room->m_deactivated.Contains(moved));
    moved->m_deactivated = false;  // activated, not yet moved back

    InstancePointerList& list = Instance_CollectionList();
    list.Clear();
    // The flag decides and not the list: live comes from the active list, moved from the
    // deactivated one, in that order. The destroyed instance is left out here and in the
    // deactivated collection below.
    Instance_CollectActive(nullptr);
    ASSERT_EQ(list.GetCount(), 2) << "the live instance of each list";
    EXPECT_EQ(list.Get(0), live);
    EXPECT_EQ(list.Get(1), moved);
    list.Clear();
    // Static because the lambda captures nothing and could not reach an ordinary local. It is
    // reset on the next line since a static keeps its value when the test is repeated in one
    // process.
    static int visited = 0;
    visited = 0;
    Instance_CollectDeactivated([](CInstance*) { ++visited; });
    EXPECT_EQ(visited, 1);
    ASSERT_EQ(list.GetCount(), 1) << "deactivated ones are appended even with a callback";
    EXPECT_EQ(list.Get(0), off);
    list.Clear();
}

TEST_F(InstanceFamily, InstanceCopyTakesSelfsValuesUnderANewId)
{
    CInstance* self = m_game->Create(oHero, 12, 34);
    self->m_direction = 90;
    self->m_depth = -5;
    *self->GetSlotDirect(0) = N(7);
    // The answer is the new id. Finding the instance through Instance_Find proves that it was
    // entered in the id map, which the pointer alone would not show.
    const double id = Number("instance_copy", {N(0)}, self);
    CInstance* copy = Instance_Find(static_cast<int32_t>(id));
    ASSERT_NE(copy, nullptr) << "the copy is in the id map under its own id";
    EXPECT_NE(copy, self);
    EXPECT_EQ(copy->m_id, static_cast<int32_t>(id));
    EXPECT_EQ(self->m_id, INSTANCE_ID_FIRST) << "the original keeps its id";
    EXPECT_EQ(copy->m_objectIndex, oHero);
    EXPECT_EQ(copy->m_x, 12);
    EXPECT_EQ(copy->m_y, 34);
    EXPECT_EQ(copy->m_direction, 90);
    EXPECT_EQ(copy->GetSlotDirect(0)->val, 7) << "variables are copied";
    EXPECT_TRUE(Room().m_active.Contains(copy));
    // The list may hold other entries too, so it is searched for the copy instead of being
    // compared with a count.
    bool queued = false;
    for (int i = 0; i < Instance_DepthChangedList().GetCount(); ++i) queued |= Instance_DepthChangedList().Get(i) == copy;
    EXPECT_TRUE(queued) << "the copy is queued to be sorted by its copied depth";
}

TEST_F(InstanceFamily, InstancesAsObjectsWhenTheHeaderAsksForThem)
{
    CInstance* wall = m_game->Create(oWall);
    // The flag lives in the global game data and changes what the built-ins answer. It is set for
    // just these two calls, so that the last check sees ids again.
    GameData_Get().header.infoFlags |= GEN8_SCRIPT_OBJECTS;
    const RValue found = Call("instance_find", {N(oWall), N(0)});
    const RValue none = Call("instance_find", {N(oHero), N(0)});
    GameData_Get().header.infoFlags &= ~GEN8_SCRIPT_OBJECTS;
    EXPECT_EQ(RValue_Kind(found), KIND_OBJECT);
    EXPECT_EQ(found.pObj, wall);
    // Even with the flag set, a search without a match answers a number. Code that reads pObj must
    // look at the kind first.
    EXPECT_EQ(RValue_Kind(none), KIND_NUMBER) << "no instance is still noone";
    EXPECT_EQ(none.val, INSTANCE_NOONE);
    EXPECT_EQ(Number("instance_find", {N(oWall), N(0)}), wall->m_id) << "by id when the flag is clear";
}

// ---- activation ------------------------------------------------------------------------

bool Listed(const CInstance* instance)
{
    for (int i = 0; i < Instance_ActivationChangedList().GetCount(); ++i) {
        if (Instance_ActivationChangedList().Get(i) == instance) return true;
    }
    return false;
}

TEST_F(InstanceFamily, DeactivateRegionByInsideFlagAndActivateRegionBack)
{
    CInstance* self = m_game->Create(oHero, 50, 50);
    CInstance* in = m_game->Create(oWall, 20, 20);
    CInstance* edge = m_game->Create(oWall, 100, 60);  // on the region's right edge
    CInstance* out = m_game->Create(oWall, 300, 300);

    // The arguments are left, top, width, height, inside and not me, so the region runs from 0 to
    // 100 both ways. With inside 0, what lies wholly outside goes: only (300, 300) does, since
    // (100, 60) touches the right edge.
    Call("instance_deactivate_region", {N(0), N(0), N(100), N(100), N(0), N(0)}, self);
    EXPECT_FALSE(in->m_deactivated);
    EXPECT_FALSE(edge->m_deactivated) << "touching the region is not outside it";
    EXPECT_TRUE(out->m_deactivated) << "wholly outside, inside = false deactivates it";
    EXPECT_TRUE(Listed(out));
    EXPECT_FALSE(Listed(in)) << "an unchanged instance is not listed";
    // The built-in only sets the flag and lists the instance. The room's lists stay unchanged
    // during the call, so code that is walking them is not disturbed.
    EXPECT_TRUE(Room().m_active.Contains(out)) << "the room moves it only at the end of the stage";

    // Moves each listed instance to the list that its flag asks for and empties the list of
    // changes. Without this call the checks on the room's lists would still see the old state.
    UpdateActiveLists();
    EXPECT_EQ(Instance_ActivationChangedList().GetCount(), 0);
    EXPECT_TRUE(Room().m_deactivated.Contains(out));
    EXPECT_EQ(Number("instance_exists", {N(out->m_id)}), 0);

    // This region runs from 250 to 350 and so holds (300, 300). There is no not-me argument, and
    // the instance is found although it sits in the deactivated list.
    Call("instance_activate_region", {N(250), N(250), N(100), N(100), N(1)}, self);
    EXPECT_FALSE(out->m_deactivated) << "inside = true activates what lies in the region";
    EXPECT_TRUE(Listed(out));
    UpdateActiveLists();
    EXPECT_TRUE(Room().m_active.Contains(out));

    // The same region with inside turned on swaps the outcome: the three instances in or on the
    // region go, and the one at (300, 300) stays.
    Call("instance_deactivate_region", {N(0), N(0), N(100), N(100), N(1), N(0)}, self);
    EXPECT_TRUE(self->m_deactivated) << "inside = true deactivates what touches the region, self included";
    EXPECT_TRUE(in->m_deactivated);
    EXPECT_TRUE(edge->m_deactivated);
    EXPECT_FALSE(out->m_deactivated);
}

TEST_F(InstanceFamily, DeactivateRegionInsideWithNotMeLeavesTheCallerActive)
{
    CInstance* self = m_game->Create(oHero, 50, 50);
    CInstance* wall = m_game->Create(oWall, 60, 60);
    // Differs from the inside case above only in its last argument, so the caller's survival can
    // only come from not me.
    Call("instance_deactivate_region", {N(0), N(0), N(100), N(100), N(1), N(1)}, self);
    EXPECT_FALSE(self->m_deactivated) << "not me keeps the caller active although it lies in the region";
    EXPECT_TRUE(wall->m_deactivated);
}

TEST_F(InstanceFamily, DeactivateAllAndActivateByObjectIdAndDescendant)
{
    CInstance* self = m_game->Create(oHero);
    CInstance* wall = m_game->Create(oWall);
    CInstance* brick = m_game->Create(oBrick);
    CInstance* base = m_game->Create(oBase);
    Call("instance_deactivate_all", {N(1)}, self);
    EXPECT_FALSE(self->m_deactivated) << "not me";
    EXPECT_TRUE(wall->m_deactivated && brick->m_deactivated && base->m_deactivated);
    // Run between the steps so that each activation has to find its instances in the deactivated
    // list and each deactivation in the active one.
    UpdateActiveLists();

    Call("instance_activate_object", {N(oWall)}, self);
    EXPECT_FALSE(wall->m_deactivated);
    EXPECT_FALSE(brick->m_deactivated) << "a descendant of oWall";
    EXPECT_TRUE(base->m_deactivated);
    // The target may also be an instance id. It wakes just that one instance, where the object
    // index above woke the wall and its descendant.
    Call("instance_activate_object", {N(base->m_id)}, self);
    EXPECT_FALSE(base->m_deactivated) << "by id";
    UpdateActiveLists();

    Call("instance_deactivate_object", {N(oWall)}, self);
    EXPECT_TRUE(wall->m_deactivated && brick->m_deactivated);
    EXPECT_FALSE(base->m_deactivated);
    UpdateActiveLists();
    // The brick is deactivated and destroyed at once. Activating it would bring back an instance
    // that is only waiting to be removed, so it must be passed over.
    brick->m_markedDestroyed = true;
    Call("instance_activate_all", {}, self);
    EXPECT_FALSE(wall->m_deactivated);
    EXPECT_TRUE(brick->m_deactivated) << "a destroyed instance is not activated";
}

// Builds a script array from whole numbers, stored as reals in order from index 0. The array is
// created against the address of the local v, which ends with this function, so the owner is
// cleared once the last element is in.
RValue IntArray(std::initializer_list<int32_t> entries)
{
    RValue v = RValue_MakeKind(KIND_ARRAY);
    v.pRefArray = SharedArray_Create(&v);
    int32_t i = 0;
    for (int32_t e : entries) {
        const RValue n = N(e);
        RValue_SetElement(&v, &n, i++);
    }
    v.pRefArray->m_owner = nullptr;  // the value is handed on by copy
    return v;
}

TEST_F(InstanceFamily, DeactivateRegionSpecialHonoursTheKeepAndDeactivateLists)
{
    CInstance* self = m_game->Create(oHero, 500, 500);
    CInstance* keptWall = m_game->Create(oBrick, 500, 500);    // outside, kept through its parent oWall
    CInstance* forcedBase = m_game->Create(oBase, 10, 10);      // inside, in the deactivate list by id
    CInstance* plain = m_game->Create(oChild, 400, 400);        // outside, listed nowhere
    CInstance* inside = m_game->Create(oTarget1, 20, 20);       // inside, listed nowhere
    // The arguments run: region, inside 0, not me 1, keep list, deactivate list. The region alone
    // would deactivate the brick at (500, 500) and spare the base at (10, 10); the lists turn both
    // around. The keep list works through a parent and the deactivate list through an instance id.
    Call("instance_deactivate_region_special",
         {N(0), N(0), N(100), N(100), N(0), N(1), IntArray({oWall}), IntArray({forcedBase->m_id})}, self);
    EXPECT_FALSE(keptWall->m_deactivated) << "the keep list names its parent";
    EXPECT_TRUE(forcedBase->m_deactivated) << "the deactivate list wins over the region";
    EXPECT_TRUE(plain->m_deactivated) << "outside the region";
    EXPECT_FALSE(inside->m_deactivated);
    EXPECT_FALSE(self->m_deactivated) << "not me";

    // Wakes everything so that the second call starts fresh. The lists were not updated in
    // between, so the instances are still in the active list with only their flags set.
    Call("instance_activate_all", {}, self);
    // The same region without the optional arguments: the caller and the brick, both at (500,
    // 500), lose what protected them and are deactivated.
    Call("instance_deactivate_region_special", {N(0), N(0), N(100), N(100), N(0)}, self);
    EXPECT_TRUE(self->m_deactivated) << "with five arguments: not me is false and the lists are empty";
    EXPECT_TRUE(keptWall->m_deactivated);
}

// ---- moves --------------------------------------------------------------------------------

TEST_F(InstanceFamily, MoveRandomInAnEmptyRangeDrawsNothingAndStaysAtTheLowEnd)
{
    CInstance* self = m_game->Create(oHero, 7, 9);
    // A room without size leaves nothing to choose from on either axis. The untouched generator
    // index matters because an extra draw would shift every random number that follows.
    Room().m_width = 0;
    Room().m_height = 0;
    Random_SetSeed(11);
    const RandomState before = Random_GetState();
    Call("move_random", {N(0), N(0)}, self);
    EXPECT_EQ(Random_GetState().index, before.index) << "an empty range draws no random word";
    EXPECT_EQ(self->m_x, 0);
    EXPECT_EQ(self->m_y, 0);

    Room().m_width = 640;
    Room().m_height = 480;
    // Twenty draws, since one could satisfy the bounds by luck. The grid of 32 limits x to 0, 32
    // and so on up to 608, while a grid of 0 leaves y unsnapped.
    for (int i = 0; i < 20; ++i) {
        Call("move_random", {N(32), N(0)}, self);
        EXPECT_EQ(std::fmod(self->m_x, 32.0f), 0.0f) << "x snaps down to the grid of 32";
        EXPECT_TRUE(self->m_x >= 0 && self->m_x < 640 && self->m_y >= 0 && self->m_y < 480)
            << "stays in the room: " << self->m_x << ", " << self->m_y;
    }
}

TEST_F(InstanceFamily, MoveWrapGoesAroundOnlyBeyondTheMargin)
{
    struct Case {
        float x, y;
        bool horizontal, vertical;
        float margin;
        float wantX, wantY;
    };
    // Below -margin the instance gains size + 2 * margin, and above size + margin it loses as
    // much. For x = -15 and margin 10, -15 < -10 gives -15 + 640 + 20 = 645; for x = 650 and
    // margin 5, 650 > 645 gives 650 - 640 - 10 = 0. The comparisons are strict, so 640 with margin
    // 0 stays.
    const Case cases[] = {
        {-5, 10, true, true, 0, 635, 10},     // x < -0: 640 + -5
        {-5, 10, true, true, 10, -5, 10},     // within the margin
        {-15, 10, true, true, 10, 645, 10},   // 640 - 15 + 20
        {650, 10, true, true, 5, 0, 10},      // 650 - 640 - 10
        {640, 10, true, true, 0, 640, 10},    // on the right edge: not beyond
        {650, -1, false, true, 0, 650, 479},  // horizontal off
        {100, 490, true, true, 0, 100, 10},
    };
    CInstance* self = m_game->Create(oHero);
    for (const Case& c : cases) {
        // Each case starts from its own position; without this the instance would wrap onward from
        // the result of the case before.
        self->SetPosition(c.x, c.y);
        Call("move_wrap", {N(c.horizontal), N(c.vertical), N(c.margin)}, self);
        EXPECT_EQ(self->m_x, c.wantX) << "from (" << c.x << ", " << c.y << ") margin " << c.margin;
        EXPECT_EQ(self->m_y, c.wantY) << "from (" << c.x << ", " << c.y << ") margin " << c.margin;
    }
}

TEST_F(InstanceFamily, PlaceSnappedWithinAThousandth)
{
    // 64.0005 is 0.0005 from the grid line at 64 and so counts as snapped. The y of 33 misses the
    // grid of 32 by 1 but is 3 * 11, which separates the last two checks.
    CInstance* self = m_game->Create(oHero, 64.0005f, 33);
    EXPECT_EQ(Number("place_snapped", {N(32), N(0)}, self), 1) << "a zero grid is not checked";
    EXPECT_EQ(Number("place_snapped", {N(32), N(32)}, self), 0) << "33 is not on the grid of 32";
    EXPECT_EQ(Number("place_snapped", {N(32), N(11)}, self), 1);
}

// ---- paths, rooms and the game ----------------------------------------------------------

TEST_F(InstanceFamily, PathPlannersRefuseAMissingPath)
{
    CInstance* self = m_game->Create(oHero);
    const char* planners[] = {"mp_linear_path", "mp_linear_path_object", "mp_potential_path",
                              "mp_potential_path_object"};
    for (const char* name : planners) {
        // Cleared for each planner, because the expected text is the same for all of them: a
        // message left by the one before would hide a planner that reports nothing.
        error_last.clear();
        RuntimeError_ClearAbort();
        // All four get six arguments, although the linear ones are registered with five. Call
        // passes on the count it is given, so the sixth is simply extra for them.
        const RValue r = Call(name, {N(77), N(10), N(10), N(4), N(0), N(0)}, self);
        EXPECT_THAT(error_last, testing::HasSubstr("Trying to assign to a non-existing path.")) << name;
        EXPECT_EQ(RValue_Kind(r), KIND_UNDEFINED) << name << " leaves no result";
    }
    error_last.clear();
    RuntimeError_ClearAbort();
    // The path number is the second argument here. The missing path is reported even though this
    // test has made no grid.
    Call("mp_grid_path", {N(0), N(77), N(0), N(0), N(1), N(1), N(0)}, self);
    EXPECT_THAT(error_last, testing::HasSubstr("Trying to assign to a non-existing path."));
}

TEST_F(InstanceFamily, MotionGridAndPlannersThroughTheirBuiltIns)
{
    CInstance* self = m_game->Create(oHero, 0, 0);
    // A position divided by the cell size of 16 and rounded down gives its cell: (20, 20) lies in
    // (1, 1), (36, 4) in (2, 0) and (40, 40) in (2, 2).
    m_game->Create(oWall, 20, 20);                                // cell (1, 1)
    m_game->Create(oBrick, 36, 4);                                // cell (2, 0), a descendant of oWall
    m_game->Create(oWall, 40, 40)->m_markedDestroyed = true;     // cell (2, 2), destroyed
    const double grid = Number("mp_grid_create", {N(0), N(0), N(4), N(4), N(16), N(16)});
    Call("mp_grid_add_instances", {N(grid), N(oWall), N(0)}, self);
    // A forbidden cell reads -1 and a free one 0.
    EXPECT_EQ(Number("mp_grid_get_cell", {N(grid), N(1), N(1)}), -1);
    EXPECT_EQ(Number("mp_grid_get_cell", {N(grid), N(2), N(0)}), -1) << "descendants are instances of the target";
    EXPECT_EQ(Number("mp_grid_get_cell", {N(grid), N(2), N(2)}), 0) << "a destroyed instance takes no cell";

    const int32_t path = Path_Add();
    // Leads from the centre of cell (0, 0) to the centre of cell (3, 3) without diagonal steps.
    // Cell (1, 1) is forbidden, so the path needs more points than its two ends.
    EXPECT_EQ(Number("mp_grid_path", {N(grid), N(path), N(8), N(8), N(56), N(56), N(0)}), 1);
    EXPECT_GT(Path_Data(path)->GetCount(), 2) << "the path goes round the forbidden cells";
    error_last.clear();
    const RValue copied = Call("mp_grid_to_ds_grid", {N(grid)});
    EXPECT_THAT(error_last, testing::HasSubstr("Invalid source or destination grid"))
        << "without a ds grid argument there is no grid";
    EXPECT_EQ(RValue_Kind(copied), KIND_UNDEFINED) << "copying into a ds grid answers nothing";
    // The failed copy was provoked on purpose; its abort state is cleared so that the calls that
    // follow do not run under it.
    RuntimeError_ClearAbort();
    Call("mp_grid_destroy", {N(grid)});

    // The step may be 5 long but the goal is only 3 away. The instance stops on the goal, at x =
    // 3, and does not overshoot to 5.
    EXPECT_EQ(Number("mp_linear_step", {N(3), N(0), N(5), N(0)}, self), 1) << "the goal is within one step";
    EXPECT_EQ(self->m_x, 3);
    EXPECT_EQ(Number("mp_linear_path", {N(path), N(50), N(0), N(5), N(0)}, self), 1);
    EXPECT_GE(Path_Data(path)->GetCount(), 2);
    // Grids and paths are kept in global tables that the fixture does not empty, so the test frees
    // what it made.
    Motion_Grid_Free();
    Path_Free();
}

TEST_F(InstanceFamily, RoomPreviousAndNextFollowTheRoomOrder)
{
    // Kept so that Run_Room can be set back to the fixture's room after the room table is freed,
    // before TearDown takes the game down.
    CRoom* current = Run_Room;
    for (int i = 0; i < 3; ++i) Room_Add();
    GameHeader header;
    // Neighbours follow this order and not the room numbers: after 2 comes 0, after 0 comes 1, and
    // 1 is the last. Going back from 0 therefore gives 2. Both ends answer -1, and so does a room
    // that is not in the order.
    header.roomOrder = {2, 0, 1};
    header.lastObjectId = 200000;
    Room_LoadOrder(header);
    struct Case {
        const char* name;
        int room, want;
    };
    const Case cases[] = {
        {"room_next", 2, 0}, {"room_next", 0, 1}, {"room_next", 1, -1}, {"room_next", 9, -1},
        {"room_previous", 1, 0}, {"room_previous", 0, 2}, {"room_previous", 2, -1}, {"room_previous", -1, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Number(c.name, {N(c.room)}), c.want) << c.name << "(" << c.room << ")";
    Room_Free();
    Run_Room = current;
}

TEST_F(InstanceFamily, GameEndTransitionsAndALoadOfNoSave)
{
    Call("game_end", {});
    EXPECT_EQ(g_PendingRoom, ROOM_PENDING_END_GAME);
    // The request is only a value in a global, so it is wiped before the direct call; otherwise
    // the second check would pass on the first request.
    g_PendingRoom = -1;
    Game_End();
    EXPECT_EQ(g_PendingRoom, -100) << "the direct entry asks the same";
    // Wiped again so that no request to end the game is left standing for a later test.
    g_PendingRoom = -1;
    EXPECT_EQ(Number("transition_define", {N(1), N(2)}), -1);
    EXPECT_EQ(Number("transition_exists", {N(1)}), -1);
    RValue name = RValue_MakeKind(KIND_UNDEFINED);
    RValue_SetString(&name, "no_such_save.dat");
    // The string goes over to Call, which releases it, so nothing is freed here.
    EXPECT_EQ(Number("game_load", {name}), 0) << "a save that does not exist is not queued";
}

// These are globals because the clock and the sleep function below are lambdas without captures.
// One records the waits asked for, the other is the time they advance.
std::vector<int64_t> g_sleeps;
uint64_t g_fakeNow = 0;

TEST_F(InstanceFamily, SleepWaitsTheMillisecondsAsMicroseconds)
{
    g_sleeps.clear();
    g_fakeNow = 1000;
    // The fake sleep moves the fake clock by the time asked for, so a wait that watches the clock
    // sees it pass and ends without delaying the test.
    Timing_SetSource([] { return g_fakeNow; },
                     [](int64_t micros) {
                         g_sleeps.push_back(micros);
                         g_fakeNow += static_cast<uint64_t>(micros);
                     });
    const int margin = g_SleepMargin;
    // Without a margin the whole wait is asked for in one sleep: 25 milliseconds * 1000 = 25000
    // microseconds.
    g_SleepMargin = 0;
    Call("sleep", {N(25)});
    // Margin and time source are global, so both are reset before the check, whatever its outcome.
    g_SleepMargin = margin;
    Timing_SetSource(nullptr, nullptr);
    EXPECT_EQ(g_sleeps, std::vector<int64_t>{25000});
}

// ---- geometric predicates ------------------------------------------------------------------

struct PredicateCase {
    const char* name;
    // The point or rectangle under test comes first, then the shape it is tested against. The
    // length must fit the built-in, since the number of values becomes the argument count.
    std::vector<double> args;
    double want;
    const char* why;
};

TEST_F(InstanceFamily, GeometricPredicates)
{
    // The rectangle tests answer 0 for apart, 1 for wholly inside and 2 for a partial overlap. In
    // the triangle, (5, 5) has u = v = 0.5 and the sum must stay below 1, so it is out, while (0,
    // 5) has one coordinate at 0 and is in. The rectangle 4..6 is partial because (4, 4) sums to
    // 0.8 but (6, 6) to 1.2. For the circle, (3, 4.1) gives 9 + 16.81 = 25.81, just over 25.
    const PredicateCase cases[] = {
        {"point_in_rectangle", {5, 5, 0, 0, 10, 10}, 1, "inside"},
        {"point_in_rectangle", {10, 0, 0, 0, 10, 10}, 1, "edges count"},
        {"point_in_rectangle", {11, 5, 0, 0, 10, 10}, 0, "right of it"},
        {"point_in_triangle", {1, 1, 0, 0, 10, 0, 0, 10}, 1, "inside"},
        {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0, "on the edge opposite the first vertex: u + v = 1"},
        {"point_in_triangle", {0, 5, 0, 0, 10, 0, 0, 10}, 1, "on an edge through the first vertex"},
        {"point_in_triangle", {-1, 1, 0, 0, 10, 0, 0, 10}, 0, "outside"},
        {"point_in_triangle", {0, 0, 0, 0, 5, 5, 10, 10}, 0, "a degenerate triangle holds nothing"},
        {"point_in_circle", {3, 4, 0, 0, 5}, 1, "on the circle"},
        {"point_in_circle", {3, 4.1, 0, 0, 5}, 0, "just outside"},
        {"rectangle_in_rectangle", {2, 2, 4, 4, 0, 0, 10, 10}, 1, "wholly inside"},
        {"rectangle_in_rectangle", {5, 5, 15, 15, 0, 0, 10, 10}, 2, "one corner inside"},
        {"rectangle_in_rectangle", {-5, -5, 15, 15, 0, 0, 10, 10}, 2, "destination inside the source"},
        {"rectangle_in_rectangle", {-5, 4, 15, 6, 4, -5, 6, 15}, 2, "a cross: edges meet, no corner inside"},
        {"rectangle_in_rectangle", {20, 20, 30, 30, 0, 0, 10, 10}, 0, "apart"},
        {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1, "wholly inside"},
        {"rectangle_in_triangle", {4, 4, 6, 6, 0, 0, 10, 0, 0, 10}, 2, "some corners"},
        {"rectangle_in_triangle", {0, 0, 100, 100, 10, 10, 20, 10, 10, 20}, 0,
         "a triangle inside the rectangle: only the rectangle's corners are tested"},
        {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1, "all corners within r"},
        {"rectangle_in_circle", {-10, -1, 10, 1, 0, 0, 5}, 2, "crosses the circle"},
        {"rectangle_in_circle", {10, 10, 20, 20, 0, 0, 5}, 0, "nearest point farther than r"},
        {"rectangle_in_circle", {-10, -10, 10, 10, 0, 0, 1}, 2, "the circle inside the rectangle"},
    };
    for (const PredicateCase& c : cases) {
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(N(d));
        EXPECT_EQ(Number(c.name, args), c.want) << c.name << ": " << c.why;
    }
}

}  // namespace

// ---- against shapes: a game whose objects have sprites ---------------------------------

namespace shapes {

// The values are also the positions in the object chunk, so they must run from 0 without gaps.
// kObjectCount sizes the record list.
enum Object : int32_t { oBlock = 0, oSub = 1, oRing = 2, oPlain = 3, kObjectCount = 4 };

// 16 x 16 sprites with the origin at the top left: an instance at (x, y)
// covers x .. x + 15 and y .. y + 15. The ring is solid only on its border.
std::vector<uint8_t> Container()
{
    // The slots are optional and start empty, so each object must be filled in below to exist in
    // the game.
    std::vector<std::optional<ObjectRecord>> objects(kObjectCount);
    auto object = [&](Object index, const char* name, int32_t sprite, int32_t parent) {
        objects[index] = ObjectRecord{};
        objects[index]->name = name;
        objects[index]->sprite = sprite;
        objects[index]->parent = parent;
    };
    // The numbers are the sprite and then the parent: sprite 0 is the block, 1 the ring and -1
    // none, while a parent of -100 means no parent. Only oSub has one, which makes it a kind of
    // block.
    object(oBlock, "oBlock", 0, -100);
    object(oSub, "oSub", 0, oBlock);
    object(oRing, "oRing", 1, -100);
    object(oPlain, "oPlain", -1, -100);
    ContainerWriter writer;
    WriteGen8Chunk(writer, Gen8Header{});
    WriteSprtChunk(writer, false, BlockAndRingSprites());
    WriteScptChunk(writer, {});
    WriteTmlnChunk(writer, {});
    WriteObjtChunk(writer, 16, objects);
    // Comes after the chunks, whose names it has to hold, and just before the container is closed.
    writer.WriteStringPool();
    return writer.Finish();
}

}  // namespace shapes

// Each case runs with the lists scanned and with the collision tree.
class InstanceShapes : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        m_game = std::make_unique<TestGame>(TestGameSpec{});
        const LoadResult loaded = m_game->Load(shapes::Container());
        ASSERT_TRUE(loaded.ok) << "the shapes game should load: " << loaded.message;
        FunctionTable_Free();
        Function_Instance_Register();
        m_savedLastId = g_RoomLastInstanceId;
        // Ids count up from a known value, which one test relies on when it expects the next
        // instance at id + 1. The old counter is kept and put back in TearDown.
        g_RoomLastInstanceId = INSTANCE_ID_FIRST + 500;
        // Must be set before any instance is made, because the room enters an instance in the tree
        // when it creates it.
        g_UseCollisionTree = GetParam();
        error_last.clear();
        RuntimeError_ClearAbort();
    }
    void TearDown() override
    {
        // The tree is given up while the instances in it still exist, before the game that holds
        // them is destroyed. The switch then goes back to scanning for the tests outside this
        // fixture.
        Collision_FreeTree();
        g_UseCollisionTree = false;
        FunctionTable_Free();
        RuntimeError_ClearAbort();
        m_game.reset();
        g_RoomLastInstanceId = m_savedLastId;
    }
    // Made by the room, which enters the instance in the collision tree.
    static CInstance* Make(int32_t object, float x, float y) { return Run_Room->CreateInstance(x, y, object); }
    // Unlike its namesake in InstanceFamily, this one takes a bool as a number too, so
    // position_meeting can be compared with 1. Any other kind answers -999, which none of the
    // tests expects.
    static double Number(const char* name, std::vector<RValue> args, CInstance* self = nullptr)
    {
        int id = -1;
        TRoutine routine = nullptr;
        EXPECT_TRUE(Function_Find(name, &id)) << name;
        Function_GetInfo(id, nullptr, &routine, nullptr, nullptr);
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        routine(result, self, nullptr, static_cast<int>(args.size()), args.data());
        for (RValue& a : args) RValue_Release(&a);
        return RValue_Kind(result) == KIND_NUMBER || RValue_Kind(result) == KIND_BOOL ? result.val : -999;
    }

    std::unique_ptr<TestGame> m_game;
    int32_t m_savedLastId = 0;
};

// Gives each test a Scan and a Tree run with the same expectations, so the two ways of finding
// instances have to agree.
INSTANTIATE_TEST_SUITE_P(ScanAndTree, InstanceShapes, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tree" : "Scan"; });

TEST_P(InstanceShapes, PositionMeetingFindsTheTargetWhoseShapeHoldsThePoint)
{
    // The block covers x 100 to 115, the sub-block 200 to 215, and the ring 0 to 15 with y from
    // 100 to 115. None overlap, so a point can meet at most one of them.
    CInstance* block = Make(shapes::oBlock, 100, 0);
    CInstance* sub = Make(shapes::oSub, 200, 0);
    Make(shapes::oRing, 0, 100);
    struct Case {
        float x, y;
        int32_t target;
        bool want;
        const char* why;
    } const cases[] = {
        {105, 5, shapes::oBlock, true, "inside the block"},
        {205, 5, shapes::oBlock, true, "a sub-block is a kind of block"},
        {105, 5, shapes::oSub, false, "a block is not a sub-block"},
        {205, 5, sub->m_id, true, "by id"},
        {105, 5, sub->m_id, false, "another instance's id"},
        {115.5f, 5, shapes::oBlock, true, "115.5 is within the block's last column"},
        {120, 5, -3, false, "beside the block"},
        {8, 108, -3, false, "in the ring's hole: the precise shape decides"},
        {0, 108, shapes::oRing, true, "on the ring's border"},
        {105, 5, 99, false, "no such object"},
        {105, 5, -4, false, "noone"},
        {105, 5, -1, true, "self is the block"},
    };
    for (const Case& c : cases) {
        // The block is passed as self throughout; it matters only for the target -1, where self is
        // the very instance that has to hold the point.
        EXPECT_EQ(Instance_PositionMeeting(block, nullptr, c.x, c.y, c.target), c.want) << c.why;
    }
    EXPECT_EQ(Number("position_meeting", {N(105), N(5), N(-3)}), 1);
    EXPECT_EQ(Number("position_empty", {N(105), N(5)}), 0);
    // At x = 150 the point lies in the gap between the block, which ends at 115, and the
    // sub-block, which starts at 200.
    EXPECT_EQ(Number("position_empty", {N(150), N(5)}), 1);
    block->m_markedDestroyed = true;
    EXPECT_FALSE(Instance_PositionMeeting(nullptr, nullptr, 105, 5, shapes::oBlock)) << "a destroyed block is not met";
    sub->m_deactivated = true;
    EXPECT_FALSE(Instance_PositionMeeting(nullptr, nullptr, 205, 5, -3)) << "a deactivated block is not met";
}

TEST_P(InstanceShapes, MoveRandomKeepsTheSpriteInsideTheRoom)
{
    CInstance* self = Make(shapes::oBlock, 0, 0);
    CInstance* blocker = Make(shapes::oBlock, 0, 0);
    blocker->m_solid = true;  // the corner is taken
    Run_Room->m_width = 64;
    Run_Room->m_height = 48;
    Random_SetSeed(5);
    for (int i = 0; i < 30; ++i) {
        Number("move_random", {N(0), N(0)}, self);
        // The box must end inside the room: 64 - 16 = 48 is the largest x and 48 - 16 = 32 the
        // largest y, so the limits are below 49 and 33.
        EXPECT_TRUE(self->m_x >= 0 && self->m_x < 49 && self->m_y >= 0 && self->m_y < 33)
            << "the 16 x 16 box stays in the 64 x 48 room: " << self->m_x << ", " << self->m_y;
        EXPECT_TRUE(Command_PlaceFree(self, self->m_x, self->m_y)) << "a free place is chosen";
    }

    // From x = 3 the box ends at 18, so the horizontal range is 15 + 3 - 18 = 0: empty, and no
    // draw is made for it.
    Run_Room->m_width = 15;  // one pixel narrower than the sprite
    // With the blocker no longer solid, the first place drawn is free. A second try would draw
    // more numbers and spoil the comparison of the generator states.
    blocker->m_solid = false;
    self->SetPosition(3, 3);
    Random_SetSeed(9);
    Random_Int(33);  // the one vertical draw: 48 + 3 - bbox_bottom 18
    const RandomState expected = Random_GetState();
    // Seeded again so that the built-in starts where the single draw above did; equal states
    // afterwards mean that it drew exactly once.
    Random_SetSeed(9);
    Number("move_random", {N(0), N(0)}, self);
    EXPECT_EQ(self->m_x, 0) << "an empty horizontal range takes its low end, x - bbox_left, without a draw";
    const RandomState after = Random_GetState();
    EXPECT_EQ(after.index, expected.index) << "only the vertical range draws";
    EXPECT_TRUE(std::equal(std::begin(after.words), std::end(after.words), std::begin(expected.words)));
}

TEST_P(InstanceShapes, CreateAnswersTheIdOrMinusOneAndReports)
{
    const double id = Number("instance_create", {N(10), N(20), N(shapes::oPlain)});
    CInstance* created = Instance_Find(static_cast<int32_t>(id));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->m_objectIndex, shapes::oPlain);
    EXPECT_EQ(Number("instance_create", {N(0), N(0), N(42)}), -1);
    EXPECT_THAT(error_last, testing::HasSubstr("Creating instance for non-existing object: 42"));
    // The depth form answers -1 for a missing object, like instance_create, whereas the layer form
    // below answers noone for a missing layer.
    EXPECT_EQ(Number("instance_create_depth", {N(0), N(0), N(-10), N(42)}), -1);
    EXPECT_EQ(Number("instance_create_layer", {N(0), N(0), N(3), N(shapes::oPlain)}), INSTANCE_NOONE)
        << "no layer 3";
    // The next id is exactly one higher, which also shows that the three failed creations in
    // between used up no id.
    EXPECT_EQ(Instance_Create(1, 2, shapes::oBlock), static_cast<int32_t>(id) + 1) << "the direct entry";

    GameData_Get().header.infoFlags |= GEN8_SCRIPT_OBJECTS;
    std::vector<RValue> args = {N(0), N(0), N(shapes::oRing)};
    // The routine is called by hand because Number would turn an object result into -999.
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    int fn = -1;
    TRoutine routine = nullptr;
    Function_Find("instance_create", &fn);
    Function_GetInfo(fn, nullptr, &routine, nullptr, nullptr);
    routine(result, nullptr, nullptr, 3, args.data());
    // Cleared before the ASSERT, which leaves the test at once when it fails and would otherwise
    // leave the flag set in the global game data.
    GameData_Get().header.infoFlags &= ~GEN8_SCRIPT_OBJECTS;
    ASSERT_EQ(RValue_Kind(result), KIND_OBJECT) << "the header asks for instances as objects";
    EXPECT_EQ(static_cast<CInstance*>(result.pObj)->m_objectIndex, shapes::oRing);
}

TEST_P(InstanceShapes, CountsAndDestroyWithEventsGoThroughTheRunCommands)
{
    CInstance* self = Make(shapes::oPlain, 0, 0);
    Make(shapes::oBlock, 0, 0);
    Make(shapes::oSub, 0, 0);
    EXPECT_EQ(Number("instance_number", {N(shapes::oBlock)}, self), 2) << "a block and a sub-block";
    // The target -3 counts the caller as well: plain, block and sub-block make 3, and after the
    // destruction below 2 remain.
    EXPECT_EQ(Number("instance_number", {N(-3)}, self), 3);
    // The built-in is registered with a count of -1, so it can be called with no arguments at all;
    // the target is then the caller.
    Number("instance_destroy", {}, self);
    EXPECT_TRUE(self->m_markedDestroyed) << "without arguments the caller is destroyed";
    EXPECT_EQ(Number("instance_number", {N(-3)}, self), 2);
    EXPECT_EQ(Number("instance_exists", {N(-1)}, self), 0);
}
